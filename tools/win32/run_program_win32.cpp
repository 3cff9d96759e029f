/*
 * RunProgram for Windows. The child's standard output and error go through inherited handles to
 * two fresh temporary files, and the command line is built with Quoted. Once the child ends, both
 * files are read back and then deleted.
 */
#include <windows.h>

#include <fstream>
#include <sstream>

#include "tools/run_program.h"

namespace zuv::tools {

namespace {

// One argument quoted so that the C runtime's command-line parsing gives it back unchanged.
std::string Quoted(const std::string& arg) {
  // An empty argument becomes "", and n backslashes before a quote become 2n+1.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string q = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') q.append(backslashes * 2 + 1, '\\');
    else q.append(backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  q.append(backslashes * 2, '\\');
  q += '"';
  return q;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string TempFile(const char* tag) {
  char dir[MAX_PATH + 1];
  char path[MAX_PATH + 1];
  // With 0 as the unique number, GetTempFileNameA creates an empty file whose name starts with the
  // first three letters of tag.
  if (!::GetTempPathA(sizeof dir, dir) || !::GetTempFileNameA(dir, tag, 0, path)) return {};
  return path;
}

HANDLE OpenCapture(const std::string& path) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
  ProgramRun run;
  std::string out_path = TempFile("zuo"), err_path = TempFile("zue");
  if (out_path.empty() || err_path.empty()) {
    run.failure = "cannot create a capture file, error ";
    run.failure += std::to_string(::GetLastError());
    return run;
  }
  HANDLE out = OpenCapture(out_path);
  HANDLE err = OpenCapture(err_path);
  std::string command = Quoted(program);
  for (const std::string& a : args) {
    command += ' ';
    command += Quoted(a);
  }

  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  // The child gets no standard input handle.
  si.hStdInput = INVALID_HANDLE_VALUE;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // No start is tried when a capture file could not be opened.
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE ||
      !::CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    run.failure = program + ": cannot start, error " + std::to_string(::GetLastError());
  } else {
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    // exit_code stays -1 when GetExitCodeProcess fails.
    if (::GetExitCodeProcess(pi.hProcess, &code)) run.exit_code = static_cast<int>(code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
  }
  // The parent's handles are closed before the deletes, which fail on a file still open without
  // delete sharing.
  if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) ::CloseHandle(err);
  // Output is read only after a successful start.
  if (run.failure.empty()) {
    run.out = Slurp(out_path);
    run.err = Slurp(err_path);
  }
  ::DeleteFileA(out_path.c_str());
  ::DeleteFileA(err_path.c_str());
  return run;
}

}  // namespace zuv::tools
