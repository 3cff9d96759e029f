// zuvctl: calls the driver's operations from the command line, in sequence, on one
// Class_ComSetting, one Class_IO and one CorvixCtl of this process, and reads the state of the
// host window's device object. See docs/zuvctl.md.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "driver/device/comm_control.h"
#include "driver/device/thread_context.h"
#include "tools/terminal.h"
#include "tools/zuvctl_corvix_table.h"
#include "tools/zuvctl_dispatch.h"
#include "tools/zuvctl_driver_tables.h"

int main(int argc, char** argv) {
  namespace device = zuv::driver::device;
  // zuvctl carries the control's code: its host window uses that, not a registered control.
  device::SetCommControl(std::make_unique<device::frmCommControl>(device::ThreadContext().settings,
                                                                  zuv::platform::CurrentMessageLoop(),
                                                                  zuv::kit::OpenMappedLine, device::NewLinkedControl));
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
  const int status = zuv::tools::Run(registry, std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  // The host window goes now, its line closed, rather than in the clean-up at the thread's end.
  device::SetCommControl(nullptr);
  return status;
}
