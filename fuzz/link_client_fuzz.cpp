// The client's side of whole exchanges with a hostile register: a client session with an
// identity runs call after call (plain requests, exactly-once requests with their tags,
// resolutions) while something pretending to be a register answers with well-formed frames of
// any kind, number and payload (echoing what the client sent where that makes them
// believable), garbage and floods, at times of its choosing. The client must never crash,
// never end a call with an answer that was not sent for it as the kind that call expects (a
// ONCE may also end stale, on a RESOLVED with a stale payload), and end every call by its
// deadline.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/client_session.h"
#include "kit/link_endpoint.h"
#include "kit/link_frame.h"
#include "kit/once_ledger.h"

namespace {

using zuv::kit::CallOutcome;
using zuv::kit::FrameKind;

struct Peer {
  zuv::kit::FrameDecoder decoder{20};
  std::string last_connect;    // the payload of the client's last CONNECT
  std::uint8_t last_seq = 0;   // the number of the client's last request of any kind
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  zuv::kit::LinkTiming timing;
  timing.answer_ms = 50;
  timing.gap_ms = 20;
  timing.max_tries = 3;
  timing.working_poll_ms = 40;
  timing.working_ms = 500;
  zuv::kit::ClientSession client(timing, 99);
  client.SetIdentity(0x0102030405060708ULL);
  Peer peer;
  std::uint32_t now = 0xFFFFF000u;  // across the wrap of the tick counter

  bool resolving = false;
  bool once = false;
  bool connect_only = false;
  std::uint32_t deadline = 0;
  std::vector<std::string> answers, resolutions;  // payloads sent as ANSWER / RESOLVED since the call began
  std::uint64_t next_id = 1;
  auto begin = [&] {
    answers.clear();
    resolutions.clear();
    resolving = false;
    once = false;
    connect_only = false;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: client.Begin("request", now); break;
      case 1:
        once = true;
        client.BeginOnce(next_id++, in.ConsumeIntegral<std::uint64_t>() | 1, "act", now);
        break;
      case 2:
        resolving = true;
        client.BeginResolve(in.ConsumeIntegral<std::uint64_t>(), in.ConsumeIntegral<std::uint64_t>(), now);
        break;
      default:
        connect_only = true;
        client.BeginConnect(now);
        break;
    }
    deadline = client.call_deadline();
  };
  begin();

  while (in.remaining_bytes() > 0) {
    // What the client sent: the register's view of it.
    for (const std::string& bytes : client.TakeFrames()) {
      peer.decoder.Push(bytes, now);
      zuv::kit::Frame f;
      while (peer.decoder.Next(&f, now)) {
        if (f.kind == FrameKind::kConnect) peer.last_connect = f.payload;
        if (f.kind == FrameKind::kRequest || f.kind == FrameKind::kOnce || f.kind == FrameKind::kResolve)
          peer.last_seq = f.seq;
      }
    }
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
      case 1: {  // a well-formed frame
        const auto kind = static_cast<FrameKind>(in.ConsumeIntegralInRange<int>(1, 11));
        const std::uint8_t seq = in.ConsumeBool() ? peer.last_seq : in.ConsumeIntegral<std::uint8_t>();
        std::string payload;
        if (kind == FrameKind::kConnected && in.ConsumeBool()) {
          payload = peer.last_connect;
          if (in.ConsumeBool()) payload.push_back(static_cast<char>(in.ConsumeIntegral<std::uint8_t>()));
        } else {
          payload = in.ConsumeRandomLengthString(zuv::kit::kMaxPayload);
        }
        if (kind == FrameKind::kAnswer) answers.push_back(payload);
        if (kind == FrameKind::kResolved) resolutions.push_back(payload);
        client.OnBytes(zuv::kit::EncodeFrame(kind, seq, payload), now);
        break;
      }
      case 2:  // garbage, possibly with the start byte in it
        client.OnBytes(in.ConsumeRandomLengthString(600), now);
        break;
      case 3: {  // a flood of one byte
        const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(1, 20000);
        client.OnBytes(std::string(n, static_cast<char>(in.ConsumeIntegral<std::uint8_t>())), now);
        break;
      }
      case 4:
        now += in.ConsumeIntegralInRange<std::uint32_t>(0, 2000);
        break;
      default:
        if (in.ConsumeBool()) client.OnDisconnected();
        break;
    }
    client.OnTime(now);
    client.TakeEvents();

    switch (client.outcome()) {
      case CallOutcome::kPending:
        if (zuv::kit::TimeReached(now, client.call_deadline())) std::abort();  // OnTime ran: past due
        if (client.call_deadline() - deadline > timing.working_ms) std::abort();
        break;
      case CallOutcome::kAnswered: {
        // Only what was sent as the expected kind since the call began ends it.
        const std::vector<std::string>& sent = resolving ? resolutions : answers;
        bool found = connect_only && client.answer().empty();
        for (const std::string& p : sent) found = found || (!connect_only && p == client.answer());
        if (!found) std::abort();
        // Whatever it holds, reading it is safe.
        zuv::kit::LinkEndpoint::ToReply({CallOutcome::kAnswered, client.answer()});
        begin();
        break;
      }
      case CallOutcome::kStale: {
        // Only a ONCE ends so, and only with a stale payload sent as RESOLVED since it began.
        std::uint64_t highest = 0;
        bool found = false;
        for (const std::string& p : resolutions) found = found || p == client.answer();
        if (!once || !found || !zuv::kit::ParseStalePayload(client.answer(), &highest)) std::abort();
        begin();
        break;
      }
      default:
        begin();
        break;
    }
  }
  return 0;
}
