#pragma once
// What a process knows about itself: its folder, its raw command line, its environment.
#include <optional>
#include <string>

namespace zuv::platform {

// Folder of the running executable, without trailing separator. Empty when unknown.
std::string ProgramFolder();

// The raw command-line text after the program name, as the program received it (leading
// blanks removed). On POSIX, where no raw text exists, the arguments joined by single blanks.
std::string CommandLineTail();

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> GetEnv(const std::string& name);

}  // namespace zuv::platform
