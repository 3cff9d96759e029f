#pragma once
// For tests of device procedures: a DriverContext of the test's own, sharing nothing with the
// thread's. Its settings start zeroed, its files are MemoryFiles (with their failure
// injection), its paths use the style it was made with, and its host window is the one the
// test loads on its own loop and lines, typically a kit::testing::TestRegister's opener on a
// system loop, or on a FakeMessageLoop where the control's time-outs should pass at once.
//
//   ProcedureHost host;
//   host.Load(*loop, reg.Opener());
//   host.files.fail_writes_after = 0;
//   EXPECT_TRUE(OpenDevice(host.ctx(), 3));
#include <memory>

#include "driver/device/comm_control.h"
#include "driver/device/driver_context.h"
#include "driver/device/shared_settings.h"
#include "platform/fake/memory_files.h"
#include "platform/path_style.h"

namespace zuv::driver::device::testing {

class ProcedureHost {
 public:
  explicit ProcedureHost(const platform::PathStyle& path_style = platform::NativePathStyle());
  // Unloads the form first: it goes before the loop it was loaded on.
  ~ProcedureHost();
  ProcedureHost(const ProcedureHost&) = delete;
  ProcedureHost& operator=(const ProcedureHost&) = delete;

  // Loads the host window for settings, on loop, with PortakDev1 reaching its lines through
  // opener and CorvixCtl1 made by make_control, replacing (after unloading) any earlier one.
  // REQUIRES: loop outlives the form (this host, or the next Load or Unload).
  void Load(platform::MessageLoop& loop, kit::LineOpener opener,
            ApplicationControlFactory make_control = NewLinkedControl);
  // Unloads the form: its line closes.
  void Unload();
  // Blocks until the line's thread has run every job queued on it so far; returns at once while
  // no line is open. The settle step of a FakeMessageLoop the form runs on: a journal pull that
  // queues the next one posts its lines first, so the loop's time then passes only once the
  // register's answers that were coming have reached the loop.
  //   loop.SetSettle([&host] { host.SettleLine(); });
  void SettleLine();

  // The context for the procedures. Its form() throws std::logic_error while none is loaded, so
  // a procedure reached before Load fails instead of reaching for a real port.
  const DriverContext& ctx() const { return ctx_; }
  // The loaded form. REQUIRES: Load was called.
  frmCommControl& form() const { return ctx_.form(); }

  SharedSettings settings;
  platform::MemoryFiles files;

 private:
  std::unique_ptr<frmCommControl> form_;
  DriverContext ctx_;
};

}  // namespace zuv::driver::device::testing
