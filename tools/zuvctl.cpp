// zuvctl: calls the driver's operations from the command line, in sequence, on one
// Class_ComSetting and one Class_IO of this process. See docs/zuvctl.md.
#include <iostream>
#include <string>
#include <vector>

#include "tools/zuvctl_dispatch.h"
#include "tools/zuvctl_driver_tables.h"

int main(int argc, char** argv) {
  zuv::driver::Class_ComSetting settings;
  zuv::driver::Class_IO io;
  zuv::tools::Registry registry;
  registry.Add(zuv::tools::ComSettingTable(settings));
  registry.Add(zuv::tools::ClassIOTable(io));
  return zuv::tools::Run(registry, std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
