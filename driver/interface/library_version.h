#pragma once
// The driver library's own version information: the comment text and release numbers that
// GetDeviceVersion reports.
#include <string>

namespace zuv::driver {

struct LibraryVersion {
  std::string comments;  // the resource's "Comments" text
  unsigned major = 0;
  unsigned minor = 0;
  unsigned revision = 0;  // the fourth file-version number
};

// Windows: read from the VERSIONINFO resource of the module that holds this code (the DLL,
// or a program that links the driver in and carries the same resource). Other systems: the
// same values compiled in. Throws ComError when the module carries no readable version
// information.
LibraryVersion ReadLibraryVersion();

}  // namespace zuv::driver
