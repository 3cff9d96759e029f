/*
 * Creates a uniquely named folder under the system's temporary folder by trying random names until
 * create_directory makes a new one, and removes it with its contents on destruction. A missing
 * temporary folder, any creation error, or 100 names already taken throw std::runtime_error.
 */
#include "emulator/testing/temp_folder.h"

#include <cstdint>
#include <random>
#include <stdexcept>
#include <system_error>

namespace zuv::emulator::testing {

TempFolder::TempFolder(const std::string& prefix) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) throw std::runtime_error("no temporary folder: " + ec.message());
  std::random_device seed;
  // Two 32-bit draws are combined into one 64-bit seed.
  std::mt19937_64 random(static_cast<std::uint64_t>(seed()) << 32 ^ seed());
  // create_directory is false when the name exists: another test took it, try the next.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / (prefix + "_" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
    // An error ends the search at once; only a name that is already taken moves on to the next
    // attempt.
    if (ec) throw std::runtime_error(candidate.string() + ": cannot be created: " + ec.message());
  }
  throw std::runtime_error("no free temporary folder name under " + base.string());
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing, so a folder that cannot be removed is
  // left behind without notice.
  std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::File(const std::string& name) const { return (path_ / name).string(); }

}  // namespace zuv::emulator::testing
