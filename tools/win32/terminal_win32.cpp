/*
 * A nonzero _isatty on stderr's descriptor means a character device, such as a console.
 */
#include <io.h>
#include <stdio.h>

#include "tools/terminal.h"

namespace zuv::tools {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace zuv::tools
