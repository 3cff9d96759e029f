#pragma once
// Text readers and writers over C stdio streams, shared by both platform file systems.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/files.h"

namespace zuv::platform {

// Takes ownership of an open stream; path is only used in error messages.
std::unique_ptr<TextReader> MakeStdioReader(std::FILE* stream, std::string path);
std::unique_ptr<TextWriter> MakeStdioWriter(std::FILE* stream, std::string path);

}  // namespace zuv::platform
