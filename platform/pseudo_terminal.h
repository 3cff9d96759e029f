#pragma once
// Pseudo-terminals: a serial line with both ends on this machine. The emulator serves the
// master end; a program opens the slave path as if it were a serial port.
#include <memory>
#include <string>

#include "common/status.h"
#include "platform/byte_stream.h"
#include "platform/error_text.h"

namespace zuv::platform {

struct PseudoTerminal {
  std::unique_ptr<ByteStream> master;  // raw, no echo; the peer of whoever opens slave_path
  std::string slave_path;              // for example /dev/pts/7
};

// Creates a pseudo-terminal in raw mode; master is never null when OK. The master end keeps
// working while no program has the slave open (a peer may close and reopen it). kUnavailable
// on a system without pseudo-terminals; kIoError when the system refuses one.
StatusOr<PseudoTerminal> OpenPseudoTerminal();

}  // namespace zuv::platform
