#include "platform/os_info.h"

namespace zuv::platform {

// No NT version record here: the launcher keeps its data beside the program.
bool IsOS_Vista() { return false; }

std::string Read_CSIDL_COMMON_APPDATA(UserMessages& messages) {
  messages.ShowMessage("Path non disponibile", "ZuvNolva");
  return {};
}

}  // namespace zuv::platform
