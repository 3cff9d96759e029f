// Documents open with xdg-open, the desktop's "open with the associated program". It is
// started with the path as its one argument (no command interpreter) and not waited for; the
// window show is left to the desktop, which xdg-open cannot tell.
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/shell.h"

extern char** environ;

namespace zuv::platform {
namespace {

class PosixShell final : public Shell {
 public:
  bool OpenDocument(const std::string& path, WindowShow) override {
    ReapFinished();
    // ZUV_XDG_OPEN names another opener (tests record the path with it).
    const char* env = std::getenv("ZUV_XDG_OPEN");
    const std::string opener = env && *env ? env : "xdg-open";
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    // The viewer may outlive us: it inherits none of our files (journals, the data folder lock).
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char*> argv{const_cast<char*>(opener.c_str()), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, opener.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    children_.push_back(pid);
    return true;
  }

 private:
  // xdg-open hands the document over and ends; its exit is collected at the next request.
  void ReapFinished() {
    std::vector<pid_t> running;
    for (pid_t pid : children_)
      if (::waitpid(pid, nullptr, WNOHANG) == 0) running.push_back(pid);
    children_.swap(running);
  }

  std::vector<pid_t> children_;
};

}  // namespace

Shell& SystemShell() {
  static PosixShell shell;
  return shell;
}

}  // namespace zuv::platform
