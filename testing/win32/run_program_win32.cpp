/*
 * StartAndWait for Windows. It opens both capture files as inheritable handles and builds one
 * quoted command line. It sets the requested environment variables in this process just long
 * enough for the child to inherit them, then waits for the child to end.
 */
#include <windows.h>

#include <optional>

#include "testing/run_program.h"
#include "testing/start_and_wait.h"

namespace zuv::testing {
namespace {

// One argument quoted so that the C runtime's command-line parsing gives it back unchanged.
std::string Quoted(const std::string& arg) {
  // An empty argument is never passed bare but becomes "" so that it still counts as an argument.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string q = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes change only before a quote, where n of them become 2n+1: a\"b (a, backslash,
    // quote, b) becomes "a\\\"b".
    if (c == '"') q.append(backslashes * 2 + 1, '\\');
    else q.append(backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  q.append(backslashes * 2, '\\');
  q += '"';
  return q;
}

HANDLE OpenCapture(const std::string& path) {
  // An inheritable handle plus inheritance in CreateProcessA lets the child write here;
  // CREATE_ALWAYS empties an existing file.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::optional<std::string> GetVar(const std::string& name) {
  // Without a buffer the call returns the size including the terminating null, or 0 when the
  // variable is not set. The second call returns the length without it: for abc, n is 4 and v is
  // cut to 3.
  DWORD n = ::GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::string v(n, '\0');
  v.resize(::GetEnvironmentVariableA(name.c_str(), v.data(), n));
  return v;
}

}  // namespace

bool StartAndWait(const std::string& program, const std::vector<std::string>& args, const RunOptions& options,
                  const std::string& out_path, const std::string& err_path, ProgramRun* run) {
  HANDLE out = OpenCapture(out_path);
  HANDLE err = OpenCapture(err_path);
  std::string command = Quoted(program);
  for (const std::string& a : args) {
    command += ' ';
    // With raw_command_line the caller's text goes in as written, quoting included.
    command += options.raw_command_line ? a : Quoted(a);
  }

  // The child inherits this process's environment: set the variables for the moment of the start.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const auto& [name, value] : options.env) {
    saved.emplace_back(name, GetVar(name));
    ::SetEnvironmentVariableA(name.c_str(), value.c_str());
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = INVALID_HANDLE_VALUE;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // CreateProcessA is not attempted when either capture file failed to open.
  const bool started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                       ::CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &si, &pi);
  // Read before the environment is restored, since those calls may replace the last error.
  const DWORD start_error = started ? 0 : ::GetLastError();
  // A variable that had no value before is deleted again by passing a null value.
  for (const auto& [name, value] : saved) ::SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);

  // The child holds its own copies of these handles, so the parent's are closed whether or not it
  // started.
  if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) ::CloseHandle(err);
  if (!started) {
    run->failure = program + ": cannot start, error " + std::to_string(start_error);
    return false;
  }
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  // exit_code is left unchanged when the exit code cannot be read.
  if (::GetExitCodeProcess(pi.hProcess, &code)) run->exit_code = static_cast<int>(code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return true;
}

}  // namespace zuv::testing
