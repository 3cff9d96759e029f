/*
 * Runs a program through posix_spawn with standard input from /dev/null and standard output and
 * error sent to two temporary files. It waits for the program to end, then reads both files back
 * and removes them.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/run_program.h"

extern char** environ;

namespace zuv::tools {

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh file for one captured stream, removed again by the caller.
std::string TempFile(const char* tag) {
  // An unset or empty TMPDIR falls back to /tmp.
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/zuv_run_" + tag + "_XXXXXX";
  // mkstemp replaces the XXXXXX in place and creates the file; only the name is kept, since the
  // child reopens it by name.
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return {};
  ::close(fd);
  return pattern;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
  ProgramRun run;
  std::string out_path = TempFile("out"), err_path = TempFile("err");
  if (out_path.empty() || err_path.empty()) {
    run.failure = std::string("cannot create a capture file: ") + std::strerror(errno);
    return run;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The capture files already exist from mkstemp, so they are opened without O_CREAT and
  // truncated.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_TRUNC, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_TRUNC, 0);
  pid_t pid = 0;
  // posix_spawn returns its error number rather than setting errno, hence strerror(rc); the
  // program path is not searched in PATH.
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    run.failure = program + ": " + std::strerror(rc);
  } else {
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal keeps exit_code at -1, though its output is still read.
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    run.out = Slurp(out_path);
    run.err = Slurp(err_path);
  }
  // Both files are removed whether or not the start succeeded.
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}

}  // namespace zuv::tools
