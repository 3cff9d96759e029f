/*
 * Opens and programs serial lines through termios, and finds USB serial adapters through sysfs.
 * OpenSerialPort maps the baud rate to a speed constant before touching the device. It then opens
 * the device non-blocking, sets raw mode with the requested framing and wraps the descriptor in an
 * FdStream. FindUsbSerialDevice matches ttyUSB and ttyACM entries by idProduct, and
 * DefaultSerialDevice turns a one-based port number into a ttyS name.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <string>

#include "platform/posix/fd_stream_posix.h"
#include "platform/posix/posix_status.h"
#include "platform/serial_port.h"

namespace zuv::platform {
namespace {

// Only these eight rates are accepted; any other value, such as 250000, makes OpenSerialPort fail
// before the device is opened.
bool BaudConstant(int baud, speed_t* out) {
  switch (baud) {
    case 1200: *out = B1200; return true;
    case 2400: *out = B2400; return true;
    case 4800: *out = B4800; return true;
    case 9600: *out = B9600; return true;
    case 19200: *out = B19200; return true;
    case 38400: *out = B38400; return true;
    case 57600: *out = B57600; return true;
    case 115200: *out = B115200; return true;
    default: return false;
  }
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Compares case-insensitively, so an idProduct of "ea60" matches a code given as "EA60"; strings
// of different length never match.
bool SameHex(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

StatusOr<std::unique_ptr<ByteStream>> OpenSerialPort(const std::string& device, const SerialSettings& s) {
  speed_t speed;
  if (!BaudConstant(s.baud, &speed)) {
    return Status::InvalidArgument(device + ": baud rate " + std::to_string(s.baud) +
                                   " cannot be programmed on this system");
  }
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return PosixStatus(device, errno);
  struct termios tio {};
  if (::tcgetattr(fd, &tio) != 0) {
    // ENOTTY: the device exists and is not a serial line.
    Status status = Status::IoError(PosixError(device + ": not a serial line", errno));
    ::close(fd);
    return status;
  }
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // Framing and flow-control bits are cleared first, so each setting below only ORs in what it
  // wants, and hardware flow control stays off.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // Any data_bits value other than 7 gives eight bits.
  tio.c_cflag |= s.data_bits == 7 ? CS7 : CS8;
  if (s.parity != Parity::kNone) tio.c_cflag |= PARENB;
  if (s.parity == Parity::kOdd) tio.c_cflag |= PARODD;
  if (s.stop_bits == 2) tio.c_cflag |= CSTOPB;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // VMIN 1: an empty non-blocking read reports EAGAIN, so that a read of 0 bytes means the
  // line hung up (VMIN 0 would return 0 whenever nothing is there).
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    Status status = Status::IoError(PosixError(device + ": cannot program the line", errno));
    ::close(fd);
    return status;
  }
  ::tcflush(fd, TCIOFLUSH);
  return std::unique_ptr<ByteStream>(std::make_unique<FdStream>(fd, device));
}

std::optional<std::string> FindUsbSerialDevice(const std::string& code) {
  // /sys/class/tty/<name>/device points at the USB interface (ttyACM) or at a child of it
  // (ttyUSB); the USB device that carries idProduct is one or two levels up.
  DIR* dir = ::opendir("/sys/class/tty");
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name.rfind("ttyUSB", 0) != 0 && name.rfind("ttyACM", 0) != 0) continue;
    std::string dev = "/sys/class/tty/" + name + "/device";
    // The limit of 16 extra characters allows up to five "/.." steps (3, 6, 9, 12, 15 characters);
    // the first ancestor with an idProduct file decides, whether it matches or not.
    for (std::string up = dev + "/.."; up.size() < dev.size() + 16; up += "/..") {
      std::string id = ReadFirstLine(up + "/idProduct");
      if (id.empty()) continue;
      if (SameHex(id, code)) found = "/dev/" + name;
      break;
    }
    if (found) break;
  }
  ::closedir(dir);
  return found;
}

// Port numbers are one-based: n = 1 gives /dev/ttyS0.
std::string DefaultSerialDevice(int n) { return "/dev/ttyS" + std::to_string(n - 1); }

}  // namespace zuv::platform
