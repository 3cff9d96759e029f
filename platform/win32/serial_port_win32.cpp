/*
 * Opens and programs a serial line and wraps it in a ByteStream, and finds the port name the
 * system gave a USB serial device. OpenSerialPort sets the line parameters and a no-wait read
 * time-out on an exclusively opened handle, then hands the handle to CommStream, which reprograms
 * the read wait before each read slice. Errors and Close share one state: the first error text is
 * kept under a mutex, and an atomic flag makes every later call report the stream closed.
 * FindUsbSerialDevice walks the registry's device enumeration keys and reads the PortName of the
 * first matching instance.
 */
#include <windows.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <string>

#include "platform/serial_port.h"
#include "platform/win32/win32_error.h"

namespace zuv::platform {
namespace {

// A comm handle used synchronously: a read waits for the first byte up to a time-out
// programmed into the port (the MAXDWORD, MAXDWORD, time-out combination of COMMTIMEOUTS), and
// returns with what has arrived. Waits are cut into slices of at most 100 ms, so Close() from
// another thread takes effect within one slice.
class CommStream final : public ByteStream {
 public:
  // Takes ownership of the handle; only the destructor closes it, so Close from another thread
  // never invalidates a handle a read is using.
  CommStream(HANDLE h, std::string name) : h_(h), name_(std::move(name)) {}
  ~CommStream() override {
    Close();
    ::CloseHandle(h_);
  }

  // WriteFile may write fewer bytes than asked, so it repeats from where it stopped until all are
  // sent. The closed flag is checked before each pass.
  IoStatus Write(std::string_view data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      if (closed_) return IoStatus::kClosed;
      DWORD n = 0;
      if (!::WriteFile(h_, data.data() + done, static_cast<DWORD>(data.size() - done), &n, nullptr))
        return Fail(WindowsError(name_, ::GetLastError()));
      done += n;
    }
    return IoStatus::kOk;
  }

  // Waits in slices so Close is seen between them. Example: timeout 250 ms gives slices of 100,
  // 100 and 50, then a last read with no wait before kTimeout. A timeout of 0 makes a single read
  // that returns at once.
  IoStatus Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) override {
    const DWORD start = ::GetTickCount();
    for (;;) {
      if (closed_) return IoStatus::kClosed;
      // Unsigned DWORD subtraction keeps the elapsed time right even when the tick count wraps
      // around.
      const DWORD spent = ::GetTickCount() - start;
      const DWORD left = spent >= timeout_ms ? 0 : timeout_ms - spent;
      // SetReadWait has already recorded the error and marked the stream closed when it fails.
      if (!SetReadWait(left < 100 ? left : 100)) return IoStatus::kClosed;
      char buf[4096];
      DWORD n = 0;
      // At most min(max, 4096) bytes are taken per call; any extra stays in the driver for the
      // next read.
      if (!::ReadFile(h_, buf, static_cast<DWORD>(max < sizeof buf ? max : sizeof buf), &n, nullptr))
        return Fail(WindowsError(name_, ::GetLastError()));
      if (n > 0) {
        out->append(buf, n);
        return IoStatus::kOk;
      }
      // An empty read with time still left goes round again for another slice.
      if (left == 0) return IoStatus::kTimeout;
    }
  }

  // Only the first call does anything. A reader blocked in ReadFile notices the flag when its
  // current slice of at most 100 ms ends.
  void Close() override {
    if (closed_.exchange(true)) return;
    std::lock_guard<std::mutex> lock(mu_);
    // An error recorded earlier by Fail is kept, so error() reports the cause and not the close.
    if (error_.empty()) error_ = name_ + ": closed";
  }

  std::string error() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return error_;
  }
  std::string name() const override { return name_; }

 private:
  // Programs how long the next read waits for its first byte (0: not at all).
  bool SetReadWait(DWORD ms) {
    // Skips the driver call when the same wait is already programmed; the initial MAXDWORD makes
    // the first call always program the port.
    if (ms == wait_ms_) return true;
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    // With ms nonzero this is the documented COMMTIMEOUTS combination: return as soon as any byte
    // arrives, or after ms with none. With ms 0 a read returns at once with whatever is buffered.
    t.ReadTotalTimeoutMultiplier = ms ? MAXDWORD : 0;
    t.ReadTotalTimeoutConstant = ms;
    if (!::SetCommTimeouts(h_, &t)) {
      Fail(WindowsError(name_ + ": cannot program the line", ::GetLastError()));
      return false;
    }
    wait_ms_ = ms;
    return true;
  }

  // The first error text wins. Setting the flag makes every later Read and Write return kClosed.
  IoStatus Fail(const std::string& what) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (error_.empty()) error_ = what;
    }
    closed_ = true;
    return IoStatus::kClosed;
  }

  HANDLE h_;
  std::string name_;
  DWORD wait_ms_ = MAXDWORD;  // nothing programmed yet
  // Atomic because Close may run on another thread while a read or write is looping.
  std::atomic<bool> closed_{false};
  // Guards only error_; the handle and the wait setting are used by the reading thread alone.
  mutable std::mutex mu_;
  std::string error_;
};

// Plain case-insensitive substring search. Bytes are cast to unsigned char so toupper gets valid
// values for bytes above 127. Example: "VID_0403&PID_6001" contains "pid_6001". An empty needle
// always matches.
bool ContainsNoCase(const std::string& hay, const std::string& needle) {
  if (needle.size() > hay.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < needle.size() && same; ++j)
      same = std::toupper(static_cast<unsigned char>(hay[i + j])) == std::toupper(static_cast<unsigned char>(needle[j]));
    if (same) return true;
  }
  return false;
}

// Reads the PortName under path's Device Parameters subkey and turns it into a device path, e.g.
// "COM3" becomes "\\.\COM3". Gives nullopt when the key or value is missing, is not REG_SZ, or
// does not fit the buffer.
std::optional<std::string> PortOfDeviceKey(HKEY root, const std::string& path) {
  HKEY key;
  if (::RegOpenKeyExA(root, (path + "\\Device Parameters").c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  char value[64];
  // One byte is held back so a terminator can be written after the data, since registry strings
  // need not end in one.
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  std::optional<std::string> port;
  if (::RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    value[size] = '\0';
    port = std::string("\\\\.\\") + value;
  }
  ::RegCloseKey(key);
  return port;
}

}  // namespace

// Opens the device with no sharing. Reading the current state first both checks that the handle is
// a serial line and keeps the fields not set below. Every failure after the open closes the handle
// before returning.
StatusOr<std::unique_ptr<ByteStream>> OpenSerialPort(const std::string& device, const SerialSettings& s) {
  HANDLE h = ::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return WindowsStatus(device, ::GetLastError());
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(h, &dcb)) {
    Status status = Status::IoError(WindowsError(device + ": not a serial line", ::GetLastError()));
    ::CloseHandle(h);
    return status;
  }
  // Baud rate and data bits are passed to the driver as given; SetCommState reports values it
  // rejects.
  dcb.BaudRate = static_cast<DWORD>(s.baud);
  dcb.ByteSize = static_cast<BYTE>(s.data_bits);
  // Parity checking is switched on only when a parity is chosen. Any stop_bits other than 2 means
  // one stop bit.
  dcb.Parity = s.parity == Parity::kNone ? NOPARITY : s.parity == Parity::kOdd ? ODDPARITY : EVENPARITY;
  dcb.fParity = s.parity != Parity::kNone;
  dcb.StopBits = s.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  // Raw binary line: no hardware or software flow control, DTR and RTS held on, NUL bytes kept,
  // and line errors do not abort pending I/O.
  dcb.fBinary = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  if (!::SetCommState(h, &dcb)) {
    Status status = Status::IoError(WindowsError(device + ": cannot program the line", ::GetLastError()));
    ::CloseHandle(h);
    return status;
  }
  // Reads return at once until CommStream programs a wait; writes never time out.
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = 0;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = 0;
  if (!::SetCommTimeouts(h, &t)) {
    Status status = Status::IoError(WindowsError(device + ": cannot program the line", ::GetLastError()));
    ::CloseHandle(h);
    return status;
  }
  ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
  // CommStream now owns the handle and closes it.
  return std::unique_ptr<ByteStream>(std::make_unique<CommStream>(h, device));
}

// The code is appended to "PID_", e.g. "6001" matches device keys whose name contains "PID_6001"
// in any case. It searches the USB bus first, then FTDIBUS, and returns nullopt when neither
// yields a port.
std::optional<std::string> FindUsbSerialDevice(const std::string& code) {
  // HKLM\SYSTEM\CurrentControlSet\Enum\<bus>\<VID_xxxx&PID_yyyy>\<instance>\Device Parameters
  // holds the PortName the system gave the device. Best effort: the first match wins.
  const std::string pid = "PID_" + code;
  for (const char* bus : {"USB", "FTDIBUS"}) {
    std::string base = std::string("SYSTEM\\CurrentControlSet\\Enum\\") + bus;
    HKEY root;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, base.c_str(), 0, KEY_READ, &root) != ERROR_SUCCESS) continue;
    std::optional<std::string> found;
    char name[256];
    // Enumeration ends when RegEnumKeyExA fails, which includes running out of subkeys, or once a
    // port is found.
    for (DWORD i = 0; !found; ++i) {
      DWORD len = sizeof name;
      if (::RegEnumKeyExA(root, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      std::string device = name;
      if (!ContainsNoCase(device, pid)) continue;
      HKEY dev;
      if (::RegOpenKeyExA(root, name, 0, KEY_READ, &dev) != ERROR_SUCCESS) continue;
      char inst[256];
      for (DWORD j = 0; !found; ++j) {
        DWORD ilen = sizeof inst;
        if (::RegEnumKeyExA(dev, j, inst, &ilen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // The path is relative to the bus key, so the read goes to bus\device\instance\Device
        // Parameters. An instance without a PortName leaves found empty and the next instance is
        // tried.
        found = PortOfDeviceKey(root, device + "\\" + inst);
      }
      ::RegCloseKey(dev);
    }
    ::RegCloseKey(root);
    if (found) return found;
  }
  return std::nullopt;
}

// Example: 3 gives "\\.\COM3". The device-namespace form also reaches ports numbered 10 and above.
std::string DefaultSerialDevice(int n) { return "\\\\.\\COM" + std::to_string(n); }

}  // namespace zuv::platform
