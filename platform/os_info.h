#pragma once
// What the launcher asks of the operating system to place its data folder.
#include <string>

#include "platform/user_messages.h"

namespace zuv::platform {

// True when the operating-system version record reports the NT platform (identifier 2) with
// major version exactly 6; false for any other platform or major version. Systems without
// such a record (POSIX) report false.
bool IsOS_Vista();

// The common (all-users) application-data folder, created when missing, without trailing
// separator. On any failure it shows "Path non disponibile" through messages and returns an
// empty text. POSIX systems have no such folder: there it always fails.
std::string Read_CSIDL_COMMON_APPDATA(UserMessages& messages);

}  // namespace zuv::platform
