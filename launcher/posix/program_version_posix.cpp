// Without a version resource the program's version is compiled in, from the values the build
// sets once for every file of the release.
#include "launcher/main_window.h"

namespace zuv::launcher {

ProgramVersion ReadProgramVersion() {
  return {"ZuvNolva", ZUVNOLVA_DESCRIPTION, ZUVNOLVA_VERSION_MAJOR, ZUVNOLVA_VERSION_MINOR, ZUVNOLVA_VERSION_REVISION};
}

}  // namespace zuv::launcher
