// The notification path of a control on a fake message loop: responses (Notify) and
// unsolicited frames (AsyncNotify) with arbitrary frames, addresses and codes, interleaved
// with commands, call-method changes and timer ticks that hand queued frames to the host.
// Every call ends with a result or a ComError; busy flags never stay set.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/com_error.h"
#include "control/corvix_ctl.h"
#include "control/dispids.h"
#include "control/testing/fake_device.h"
#include "platform/fake/fake_message_loop.h"

namespace {

using namespace zuv::control;

class Sink : public CorvixEvents {
 public:
  void AppData(bool& binMode, std::string& inData) override {
    if (!binMode && inData.find('\x01') == 0) inData.clear();
    ++events;
  }
  int events = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  zuv::platform::FakeClock clock;
  zuv::platform::FakeMessageLoop loop(clock);
  auto device = std::make_shared<testing::FakeDevice>(loop);
  CorvixCtl ctl(loop);
  Sink sink;
  ctl.SetEventSink(&sink);
  // A short saved time-out keeps each input to a few dozen turns of the loop.
  MemoryPropertyBag bag;
  bag.WriteLong("TimeOut", 300, 8000);
  ctl.ReadProperties(bag);
  try {
    ctl.DevOpen(device);  // unanswered: both requests time out
  } catch (const zuv::ComError&) {
  }

  while (in.remaining_bytes() > 0) {
    const int op = in.ConsumeIntegralInRange(0, 5);
    const std::string frame = in.ConsumeRandomLengthString(400);
    const auto code = in.ConsumeIntegral<std::int16_t>();
    try {
      switch (op) {
        case 0:
          ctl.Notify(frame, in.ConsumeBool() ? ctl.channel().pending_command() : code, in.ConsumeBool() ? 0 : code);
          break;
        case 1:
          ctl.AsyncNotify(frame, static_cast<std::int16_t>(in.ConsumeBool() ? (code & 1) : code));
          break;
        case 2:
          loop.RunFor(in.ConsumeIntegralInRange<std::uint32_t>(0, 400));
          break;
        case 3: {
          testing::Reply reply = testing::Answer(frame, in.ConsumeIntegralInRange<std::uint32_t>(0, 700));
          reply.refuse = in.ConsumeBool() && in.ConsumeBool();
          device->replies.push_back(reply);
          std::string a, b, c;
          switch (code & 3) {
            case 0: ctl.App_GetStatus(a, b, c); break;
            case 1: ctl.GetStatus(&a); break;
            case 2: ctl.AppOutput(in.ConsumeBool(), frame.substr(0, 120)); break;
            default: ctl.StampaRapportoX("10"); break;
          }
          break;
        }
        case 4:
          ctl.SetCallMethod(code % 4);
          break;
        default:
          ctl.channel().Notify(frame, 1033, 0);
          break;
      }
    } catch (const zuv::ComError&) {
    }
    for (std::int32_t id : {dispid::kApp_GetStatus, dispid::kGetStatus, dispid::kAppOutput, dispid::kStampaRapportoX}) {
      if (ctl.channel().busy(id)) __builtin_trap();
    }
    if (ctl.scan_busy()) __builtin_trap();
    if (ctl.queue() && (ctl.queue()->Check() < 0 || ctl.queue()->Check() > 99)) __builtin_trap();
  }
  ctl.SetEventSink(nullptr);
  return 0;
}
