// What the GTK window relies on, without a display: the captions' mnemonics, and one message
// loop shared by the program and the driver library.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/driver_factory.h"
#include "launcher/gtk/main_window_gtk.h"
#include "platform/message_loop.h"
#include "platform/posix/message_loop_glib.h"
#include "platform/process.h"

namespace zuv::launcher {
namespace {

TEST(GtkMnemonic, WindowsCaptionsAsGtkWritesThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"&File", "_File"},
      {"T&ermina Zuv-Nolva", "T_ermina Zuv-Nolva"},
      {"&?", "_?"},
      {"&Informazioni  su  Zuv-Nolva", "_Informazioni  su  Zuv-Nolva"},
      {"ESEGUI", "ESEGUI"},
      {"Salva && esci", "Salva & esci"},
      {"SRW_OUT", "SRW__OUT"},
      {"fine&", "fine_"},
  };
  for (const auto& [caption, want] : cases) EXPECT_EQ(GtkMnemonic(caption), want) << caption;
}

// Counts the turns the driver's waits make on the loop the program installed.
class CountingLoop final : public platform::MessageLoop {
 public:
  void ProcessPending() override {
    ++turns;
    inner_->ProcessPending();
  }
  void WaitForEvent(std::uint32_t ms) override {
    ++turns;
    inner_->WaitForEvent(ms);
  }
  TimerId SetTimer(std::uint32_t ms, Callback c) override { return inner_->SetTimer(ms, std::move(c)); }
  void KillTimer(TimerId id) override { inner_->KillTimer(id); }
  void Post(Callback c) override { inner_->Post(std::move(c)); }
  WatchId AddWatch(IoHandle h, Callback c) override { return inner_->AddWatch(h, std::move(c)); }
  void RemoveWatch(WatchId id) override { inner_->RemoveWatch(id); }
  const platform::Clock& clock() const override { return inner_->clock(); }
  long turns = 0;

 private:
  std::unique_ptr<platform::MessageLoop> inner_ = platform::NewGlibMessageLoop();
};

// The driver library carries its own copy of the platform code. Linked as the program links
// it, the driver must still wait on the loop the program made current (the GLib one, which
// keeps the window alive), not on a loop of its own copy.
TEST(WindowMessageLoop, TheDriverWaitsOnTheProgramsLoop) {
  if (platform::GetEnv("ZUVNOLVA_COM1").value_or("") != "emu:") GTEST_SKIP() << "ZUVNOLVA_COM1 is not \"emu:\"";
  // Lives as long as the process: the driver's form of this thread keeps it until the end.
  static CountingLoop* loop = new CountingLoop;
  static platform::ScopedCurrentMessageLoop current(*loop);
  std::string error;
  std::unique_ptr<DriverOperations> driver = CreateDriver(&error);
  ASSERT_TRUE(driver) << error;
  driver->SetDeviceDefaults(::testing::TempDir());
  ASSERT_TRUE(driver->OpenDevice(1));
  EXPECT_EQ(driver->GetDeviceStatus(), 0);
  EXPECT_FALSE(driver->ReadDeviceMatr().empty());
  EXPECT_TRUE(driver->CloseDevice());
  EXPECT_GT(loop->turns, 0) << "the driver waited on a loop of its own";
}

}  // namespace
}  // namespace zuv::launcher
