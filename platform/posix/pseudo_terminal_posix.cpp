#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/fd_stream_posix.h"
#include "platform/pseudo_terminal.h"

namespace zuv::platform {

StatusOr<PseudoTerminal> OpenPseudoTerminal() {
  PseudoTerminal pty;
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return Status::IoError(PosixError("pseudo-terminal", errno));
  const char* slave_name = nullptr;
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || (slave_name = ::ptsname(master)) == nullptr) {
    Status status = Status::IoError(PosixError("pseudo-terminal", errno));
    ::close(master);
    return status;
  }
  std::string slave_path = slave_name;
  // Holding the slave open keeps the master from seeing a hang-up whenever the peer closes its
  // end; it also lets us put the line into raw mode once for every later opener.
  int keep = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keep < 0) {
    Status status = Status::IoError(PosixError(slave_path, errno));
    ::close(master);
    return status;
  }
  struct termios tio {};
  if (::tcgetattr(keep, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(keep, TCSANOW, &tio);
  }
  pty.master = std::make_unique<FdStream>(master, slave_path + " (master)", keep);
  pty.slave_path = slave_path;
  return pty;
}

}  // namespace zuv::platform
