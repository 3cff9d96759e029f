// zuvctl: calls the driver's operations from the command line, in sequence, on one
// Class_ComSetting, one Class_IO and one CorvixCtl of this process, and reads the state of the
// host window's device object. See docs/zuvctl.md.
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/device/comm_control.h"
#include "driver/device/thread_context.h"
#include "emulator/emulated_lines.h"
#include "tools/terminal.h"
#include "tools/zuvctl_corvix_table.h"
#include "tools/zuvctl_dispatch.h"
#include "tools/zuvctl_driver_tables.h"

int main(int argc, char** argv) {
  namespace device = zuv::driver::device;
  zuv::emulator::RegisterEmulatedLines();  // "emu:" ports run the register emulator in zuvctl
  // zuvctl carries the control's code: its host window uses that, not a registered control.
  auto form = std::make_unique<device::frmCommControl>(device::ThreadContext().settings,
                                                       zuv::platform::CurrentMessageLoop(), zuv::kit::OpenMappedLine,
                                                       device::NewLinkedControl);
  form->PortakDev1->SetHealing(zuv::kit::Healing::Quick());  // as the driver's own host window
  device::SetCommControl(std::move(form));
  // On a terminal, long table transfers redraw one progress line on standard error.
  if (zuv::tools::StandardErrorIsTerminal()) {
    device::ThreadContext().settings.TableProgress = [](const std::string& title, long records, bool done) {
      std::cerr << '\r' << title << records << (done ? "\n" : "") << std::flush;
    };
  }
  zuv::driver::Class_ComSetting settings;
  zuv::driver::Class_IO io;
  zuv::tools::CorvixSession corvix;
  zuv::tools::Registry registry;
  registry.Add(zuv::tools::ComSettingTable(settings));
  registry.Add(zuv::tools::ClassIOTable(io));
  registry.Add(zuv::tools::CorvixTable(corvix));
  registry.Add(zuv::tools::HostWindowTable());
  int status = zuv::tools::Run(registry, std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  // A line still open is closed now, so that a failure at its end (an emu+save image not
  // written back) is reported; then the host window goes, rather than in the clean-up at the
  // thread's end.
  zuv::kit::PortakDev& port = *device::ThreadContext().form().PortakDev1;
  port.SetPortOpen(false);
  if (!port.CloseError().empty()) {
    std::cerr << "zuvctl: closing port " << port.PortNumber() << " at exit failed: " << port.CloseError() << "\n";
    if (status == 0) status = 1;
  }
  device::SetCommControl(nullptr);
  return status;
}
