/*
 * Runs a program with its standard output and error captured in files, for the length of the start
 * giving this process extra environment variables, and reports its exit code and both captures.
 * RunProgram creates captureBase.out and .err as inheritable handles, sets each variable and
 * remembers its old value, starts the child, and restores the old values before waiting. The
 * captures are read back only after the child has ended. DriverLibraryReachable only asks COM
 * whether a ProgID is registered.
 */
#include <windows.h>
#include <objbase.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "launcher/run_program.h"

namespace zuv::launcher {
namespace {

// A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

HANDLE InheritableFile(const std::string& path) {
  // The handle must be inheritable, because CreateProcessA passes it on with inheritance on;
  // CREATE_ALWAYS empties a capture left by an earlier run.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::optional<std::string> GetVar(const std::string& name) {
  // Asked with no buffer, the call returns the size with its terminator; the second call returns
  // the length without it. For example, "abc" gives 4, then 3.
  DWORD n = ::GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::string v(n, '\0');
  v.resize(::GetEnvironmentVariableA(name.c_str(), v.data(), n));
  return v;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      const std::string& captureBase) {
  ProgramRun run;
  // Only the program is quoted; the arguments are appended as they are.
  std::string command = "\"" + program + "\"";
  for (const auto& a : args) command += " " + a;

  const std::string out_path = captureBase + ".out", err_path = captureBase + ".err";
  HANDLE out = InheritableFile(out_path);
  HANDLE err = InheritableFile(err_path);
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    run.error = captureBase + ": cannot create the capture files";
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) ::CloseHandle(err);
    return run;
  }

  // The child inherits this process's environment; set ours for the moment of the start.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const auto& [name, value] : env) {
    // nullopt records that the variable was unset, so the restore below deletes it instead of
    // leaving it empty.
    saved.emplace_back(name, GetVar(name));
    ::SetEnvironmentVariableA(name.c_str(), value.c_str());
  }

  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  BOOL started = ::CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &si, &pi);
  // Taken before the restore calls, which could change the last error.
  DWORD start_error = started ? 0 : ::GetLastError();

  for (const auto& [name, value] : saved) ::SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!started) {
    run.error = program + ": cannot start: error " + std::to_string(start_error);
    return run;
  }
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  run.exitCode = static_cast<int>(code);
  // The child has ended, so both captures are complete.
  run.out = Slurp(out_path);
  run.err = Slurp(err_path);
  return run;
}

bool DriverLibraryReachable() {
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  CLSID clsid;
  const bool registered = SUCCEEDED(::CLSIDFromProgID(L"Zuv_WM_DLL.Class_IO", &clsid));
  // S_FALSE counts as success and also needs its CoUninitialize; a failed init is not balanced.
  if (SUCCEEDED(init)) ::CoUninitialize();
  return registered;
}

}  // namespace zuv::launcher
