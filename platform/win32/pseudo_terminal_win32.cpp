/*
 * Pseudo-terminals are never offered here; opening one always returns an Unavailable status.
 */
#include "platform/pseudo_terminal.h"

namespace zuv::platform {

StatusOr<PseudoTerminal> OpenPseudoTerminal() {
  return Status::Unavailable("pseudo-terminals are not available on Windows: use a serial port or --listen");
}

}  // namespace zuv::platform
