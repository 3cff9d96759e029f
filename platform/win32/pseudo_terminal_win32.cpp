#include "platform/pseudo_terminal.h"

namespace zuv::platform {

PseudoTerminal OpenPseudoTerminal(std::string* error) {
  *error = "pseudo-terminals are not available on Windows: use a serial port or --listen";
  return {};
}

}  // namespace zuv::platform
