/*
 * Runs a program with posix_spawn, with standard input from /dev/null and standard output and
 * error written to the given files. It then waits for the program and fills ProgramRun with its
 * exit code, or with why it did not end normally. Environment builds the child's variables: this
 * process's own, minus any whose name appears in options.env, followed by every pair of
 * options.env.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "testing/run_program.h"
#include "testing/start_and_wait.h"

extern char** environ;

namespace zuv::testing {
namespace {

// This process's environment with the variables of env set (replaced or added).
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::string> text;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // The match is on the prefix "NAME=", so a pair named PATH replaces "PATH=..." but not
    // "PATHEXT=...".
    for (const auto& [name, value] : env) replaced |= entry.rfind(name + "=", 0) == 0;
    if (!replaced) text.push_back(entry);
  }
  for (const auto& [name, value] : env) text.push_back(name + "=" + value);
  return text;
}

}  // namespace

bool StartAndWait(const std::string& program, const std::vector<std::string>& args, const RunOptions& options,
                  const std::string& out_path, const std::string& err_path, ProgramRun* run) {
  std::vector<char*> argv;
  // argv[0] is the program path. Every pointer points into program, args or env_text, and all of
  // them outlive the spawn call.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_text = Environment(options.env);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so program must be a path. rc carries the error number
  // itself; errno is not used for it.
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    run->failure = program + ": cannot start: " + std::strerror(rc);
    return false;
  }
  int status = 0;
  // The wait is retried when a signal interrupts it, so status always belongs to the ended child.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal keeps exit_code at -1. The result is still true, so the caller reads
  // whatever it printed.
  if (WIFEXITED(status)) {
    run->exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run->failure = program + ": ended by signal " + std::to_string(WTERMSIG(status));
  }
  return true;
}

}  // namespace zuv::testing
