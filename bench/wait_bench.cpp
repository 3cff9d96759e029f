// CPU time of the control's response wait on the real message loop: a wait that runs into its
// full 8-second time-out must block, not spin. Target: under 10 ms of CPU per wait.
//   build/native/bin/wait_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "control/corvix_ctl.h"
#include "control/kesmo_service.h"
#include "platform/message_loop.h"

namespace {

using zuv::control::CorvixCtl;
using zuv::control::DeviceClient;
using zuv::control::DeviceObject;
using zuv::control::KesmoService;

// Accepts every frame and never answers.
class SilentDevice final : public DeviceObject {
 public:
  void RegisterClient(std::int32_t, DeviceClient*, std::int16_t* result) override { *result = 0; }
  void UnregisterClient(std::int32_t, std::int16_t* result) override { *result = 0; }
  void SendFrame(std::string&, std::int16_t* accepted) override { *accepted = -1; }
};

// The bare wait: nothing else on the loop.
void BM_WaitResponseTimeOut(benchmark::State& state) {
  KesmoService service(zuv::platform::CurrentMessageLoop());
  service.SetlpTimeOut(8000);
  for (auto _ : state) {
    if (service.WaitResponse() != zuv::control::kWaitTimedOut) state.SkipWithError("the wait did not time out");
  }
}
BENCHMARK(BM_WaitResponseTimeOut)->Iterations(1)->Unit(benchmark::kMillisecond);

// A command of the control whose response never comes, with the control's 80 ms queue timer
// ticking through the wait, as in use.
void BM_CommandTimeOut(benchmark::State& state) {
  CorvixCtl ctl;
  auto device = std::make_shared<SilentDevice>();
  ctl.channel().Bind(device, &ctl);
  for (auto _ : state) {
    if (ctl.App_CleanRapporto() != zuv::control::kResultNoResponse) state.SkipWithError("no time-out");
  }
  ctl.DevClose();
}
BENCHMARK(BM_CommandTimeOut)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
