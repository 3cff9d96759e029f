// A procedure session ends what it began on every path: an application control that raises an
// error in the middle of a procedure is still closed, and a form that cannot be loaded fails the
// procedure without reaching for anything.
#include "driver/device/procedure_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "driver/device/connection.h"
#include "driver/device/fiscal.h"
#include "driver/device/testing/procedure_host.h"
#include "kit/components/testing/test_register.h"
#include "platform/message_loop.h"

namespace zuv::driver::device {
namespace {

// A control that opens, then raises an error from the member named `raises`; it counts its
// opens and closes.
struct ControlLog {
  int opens = 0;
  int closes = 0;
};

class RaisingControl final : public ApplicationControl {
 public:
  RaisingControl(ControlLog& log, std::string raises) : log_(log), raises_(std::move(raises)) {}
  std::int32_t DevOpen(const std::shared_ptr<kit::PortakDev>&) override {
    ++log_.opens;
    Maybe("DevOpen");
    return 0;
  }
  void DevClose() override { ++log_.closes; }
  std::int32_t App_GetStatus(std::string&, std::string&, std::string&) override {
    Maybe("App_GetStatus");
    return 0;
  }
  std::int32_t StampaRapportoX(const std::string&) override {
    Maybe("StampaRapportoX");
    return 0;
  }
  std::int32_t Preset_Write_Flags(std::int32_t, const std::string&) override { return 0; }

 private:
  void Maybe(const char* member) {
    if (raises_ == member) throw std::runtime_error(std::string(member) + " failed");
  }
  ControlLog& log_;
  std::string raises_;
};

TEST(ProcedureSessionTest, AControlThatRaisesIsClosedAllTheSame) {
  struct Case {
    const char* raises;
    bool (*run)(const DriverContext&);  // the procedure's verdict
    bool verdict;
    int opens;
    int closes;
  } cases[] = {
      // The status check keeps its answer for a control that raises; the control is closed.
      {"App_GetStatus", [](const DriverContext& ctx) { return VerificaStato(ctx) == kStatusReady; }, true, 1, 1},
      {"StampaRapportoX", [](const DriverContext& ctx) { return ExecuteFiscalReport(ctx, true); }, false, 1, 1},
      // A control that did not open is not closed.
      {"DevOpen", [](const DriverContext& ctx) { return ExecuteFiscalReport(ctx, true); }, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raises);
    auto loop = platform::NewSystemMessageLoop();
    kit::testing::TestRegister reg;
    ControlLog log;
    testing::ProcedureHost host;
    host.Load(*loop, reg.Opener(), [&log, &c](platform::MessageLoop&) -> std::unique_ptr<ApplicationControl> {
      return std::make_unique<RaisingControl>(log, c.raises);
    });
    EXPECT_EQ(c.run(host.ctx()), c.verdict);
    EXPECT_EQ(log.opens, c.opens);
    EXPECT_EQ(log.closes, c.closes);
  }
}

TEST(ProcedureSessionTest, AFormThatCannotBeLoadedFailsTheProcedure) {
  testing::ProcedureHost host;  // no form loaded: reaching for it raises
  ProcedureSession session(host.ctx());
  const zuv::Status loaded = session.LoadForm();
  EXPECT_EQ(loaded.code(), zuv::StatusCode::kUnavailable);
  EXPECT_FALSE(session.AttachFiscal().ok());
  EXPECT_FALSE(ExecuteFiscalReport(host.ctx(), false));
  EXPECT_FALSE(ReadAllFiscalData(host.ctx(), "fiscal.txt", false));
  EXPECT_FALSE(host.files.FileExists("fiscal.txt"));
}

}  // namespace
}  // namespace zuv::driver::device
