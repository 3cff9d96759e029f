#pragma once
// Size bounds of the text files the system reads whole, checked when they are opened
// (platform::Files::OpenReadBounded): a wrong file (a device, a FIFO, a huge file) is refused
// with a message naming it instead of filling the memory or waiting forever. A line is at most
// its file's bound.
#include <cstdint>

namespace zuv {

// The launcher's configuration file (NOLVACNF.INI or -C[): a few dozen lines, with room for
// long comment lines.
inline constexpr std::uint64_t kMaxConfigFileBytes = std::uint64_t{4} << 20;  // 4 MB

// A load file (the input of an upload and of the SL load conversion): 99999
// articles of up to 650 bytes a line.
inline constexpr std::uint64_t kMaxLoadFileBytes = std::uint64_t{64} << 20;  // 64 MB

}  // namespace zuv
