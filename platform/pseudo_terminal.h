#pragma once
// Pseudo-terminals: a serial line with both ends on this machine. The emulator serves the
// master end; a program opens the slave path as if it were a serial port.
#include <memory>
#include <string>

#include "platform/byte_stream.h"

namespace zuv::platform {

struct PseudoTerminal {
  std::unique_ptr<ByteStream> master;  // raw, no echo; the peer of whoever opens slave_path
  std::string slave_path;              // for example /dev/pts/7
};

// Creates a pseudo-terminal in raw mode. The master end keeps working while no program has the
// slave open (a peer may close and reopen it). On failure (or on a system without
// pseudo-terminals) master is null and *error says why.
PseudoTerminal OpenPseudoTerminal(std::string* error);

}  // namespace zuv::platform
