#include <windows.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <string>

#include "platform/serial_port.h"
#include "platform/win32/win32_error.h"

namespace zuv::platform {
namespace {

// A comm handle opened for overlapped I/O, so that a wait can be cut short by Close() from
// another thread and bounded by the caller's time-out.
class CommStream final : public ByteStream {
 public:
  CommStream(HANDLE h, std::string name) : h_(h), name_(std::move(name)) {
    closed_event_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    read_event_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    write_event_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  ~CommStream() override {
    Close();
    ::CloseHandle(h_);
    ::CloseHandle(closed_event_);
    ::CloseHandle(read_event_);
    ::CloseHandle(write_event_);
  }

  IoStatus Write(std::string_view data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      if (closed_) return IoStatus::kClosed;
      OVERLAPPED ov{};
      ov.hEvent = write_event_;
      ::ResetEvent(write_event_);
      DWORD n = 0;
      DWORD chunk = static_cast<DWORD>(data.size() - done);
      if (!::WriteFile(h_, data.data() + done, chunk, &n, &ov)) {
        DWORD err = ::GetLastError();
        if (err != ERROR_IO_PENDING) return Fail(WindowsError(name_, err));
        HANDLE waits[2] = {write_event_, closed_event_};
        DWORD w = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (w != WAIT_OBJECT_0) {
          ::CancelIo(h_);
          ::GetOverlappedResult(h_, &ov, &n, TRUE);
          return IoStatus::kClosed;
        }
        if (!::GetOverlappedResult(h_, &ov, &n, FALSE)) return Fail(WindowsError(name_, ::GetLastError()));
      }
      done += n;
    }
    return IoStatus::kOk;
  }

  IoStatus Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) override {
    if (closed_) return IoStatus::kClosed;
    char buf[4096];
    DWORD want = static_cast<DWORD>(max < sizeof buf ? max : sizeof buf);
    OVERLAPPED ov{};
    ov.hEvent = read_event_;
    ::ResetEvent(read_event_);
    DWORD n = 0;
    if (!::ReadFile(h_, buf, want, &n, &ov)) {
      DWORD err = ::GetLastError();
      if (err != ERROR_IO_PENDING) return Fail(WindowsError(name_, err));
      HANDLE waits[2] = {read_event_, closed_event_};
      DWORD w = ::WaitForMultipleObjects(2, waits, FALSE, timeout_ms);
      if (w != WAIT_OBJECT_0) ::CancelIo(h_);
      // Completed, cancelled or not: the result tells how many bytes landed in buf.
      if (!::GetOverlappedResult(h_, &ov, &n, TRUE)) {
        err = ::GetLastError();
        if (err != ERROR_OPERATION_ABORTED) return Fail(WindowsError(name_, err));
        n = 0;
      }
      if (n == 0) return closed_ ? IoStatus::kClosed : IoStatus::kTimeout;
    }
    if (n == 0) return IoStatus::kTimeout;
    out->append(buf, n);
    return IoStatus::kOk;
  }

  void Close() override {
    if (closed_.exchange(true)) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (error_.empty()) error_ = name_ + ": closed";
    }
    ::SetEvent(closed_event_);
  }

  std::string error() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return error_;
  }
  std::string name() const override { return name_; }

 private:
  IoStatus Fail(const std::string& what) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (error_.empty()) error_ = what;
    }
    closed_ = true;
    ::SetEvent(closed_event_);
    return IoStatus::kClosed;
  }

  HANDLE h_;
  HANDLE closed_event_;
  HANDLE read_event_;
  HANDLE write_event_;
  std::string name_;
  std::atomic<bool> closed_{false};
  mutable std::mutex mu_;
  std::string error_;
};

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

std::optional<std::string> PortOfDeviceKey(HKEY root, const std::string& path) {
  HKEY key;
  if (::RegOpenKeyExA(root, (path + "\\Device Parameters").c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  char value[64];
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

std::unique_ptr<ByteStream> OpenSerialPort(const std::string& device, const SerialSettings& s, std::string* error) {
  HANDLE h = ::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = WindowsError(device, ::GetLastError());
    return nullptr;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(h, &dcb)) {
    *error = WindowsError(device + ": not a serial line", ::GetLastError());
    ::CloseHandle(h);
    return nullptr;
  }
  dcb.BaudRate = static_cast<DWORD>(s.baud);
  dcb.ByteSize = static_cast<BYTE>(s.data_bits);
  dcb.Parity = s.parity == Parity::kNone ? NOPARITY : s.parity == Parity::kOdd ? ODDPARITY : EVENPARITY;
  dcb.fParity = s.parity != Parity::kNone;
  dcb.StopBits = s.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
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
    *error = WindowsError(device + ": cannot program the line", ::GetLastError());
    ::CloseHandle(h);
    return nullptr;
  }
  // A read returns as soon as at least one byte is there; the wait for the first byte is
  // bounded by our own time-out on the overlapped operation.
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;
  t.ReadTotalTimeoutMultiplier = MAXDWORD;
  t.ReadTotalTimeoutConstant = MAXDWORD - 1;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = 0;
  if (!::SetCommTimeouts(h, &t)) {
    *error = WindowsError(device + ": cannot program the line", ::GetLastError());
    ::CloseHandle(h);
    return nullptr;
  }
  ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
  return std::make_unique<CommStream>(h, device);
}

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
        found = PortOfDeviceKey(root, device + "\\" + inst);
      }
      ::RegCloseKey(dev);
    }
    ::RegCloseKey(root);
    if (found) return found;
  }
  return std::nullopt;
}

std::string DefaultSerialDevice(int n) { return "\\\\.\\COM" + std::to_string(n); }

}  // namespace zuv::platform
