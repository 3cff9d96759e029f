/*
 * True only when standard error is attached to a terminal.
 */
#include <unistd.h>

#include "tools/terminal.h"

namespace zuv::tools {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace zuv::tools
