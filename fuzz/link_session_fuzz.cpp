// Both ends of the link fed arbitrary bytes and time: they must never crash, a call must end
// by its deadline whatever arrives, and the register's ledger of exactly-once requests (fed
// whatever CONNECT, ONCE and RESOLVE frames arrive, tagged or not) stays within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/client_session.h"
#include "kit/once_ledger.h"
#include "kit/register_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zuv::kit::LinkTiming timing;
  timing.answer_ms = 50;
  timing.gap_ms = 20;
  timing.max_tries = 3;
  timing.working_poll_ms = 40;
  timing.working_ms = 500;
  zuv::kit::ClientSession client(timing, 1234);
  zuv::kit::OnceLedger ledger;
  zuv::kit::RegisterSession reg(timing, &ledger);
  zuv::kit::FrameDecoder reg_decoder(20);
  std::uint32_t now = 0xFFFFFF00u;  // across the wrap of the tick counter
  client.Begin("request", now);
  std::uint32_t deadline = client.call_deadline();
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t step = data[at++];
    const std::size_t n = std::min<std::size_t>(size - at, step & 0x1F);
    const std::string bytes(reinterpret_cast<const char*>(data + at), n);
    at += n;
    now += (step >> 5) * 13;
    if (step & 0x10) {
      client.OnBytes(bytes, now);
    } else {
      reg_decoder.Push(bytes, now);
      zuv::kit::Frame f;
      while (reg_decoder.Next(&f, now)) {
        if (auto req = reg.OnFrame(f, now)) {
          if (step & 0x08) reg.Working();
          reg.Answer(req->seq, "answer");
        }
      }
      if (step & 0x04) reg.QueueEvent("event", now);
    }
    client.OnTime(now);
    reg.OnTime(now);
    if (ledger.clients.size() > zuv::kit::OnceLedger::kClients) std::abort();
    for (const auto& c : ledger.clients)
      if (c.entries.size() > zuv::kit::OnceLedger::kEntriesPerClient) std::abort();
    client.TakeFrames();
    reg.TakeFrames();
    client.TakeEvents();
    if (client.outcome() == zuv::kit::CallOutcome::kPending) {
      // OnTime has run: a pending call is inside its deadline, and the deadline grew at most
      // once, by the WORKING allowance.
      if (zuv::kit::TimeReached(now, client.call_deadline())) std::abort();
      if (client.call_deadline() - deadline > timing.working_ms) std::abort();
    } else {
      client.Begin("next", now);
      deadline = client.call_deadline();
    }
  }
  return 0;
}
