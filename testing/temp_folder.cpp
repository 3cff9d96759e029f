/*
 * Gives each object a new folder under the system's temporary folder, with Read and Write working
 * on files inside it by name, and removes the folder with its contents on destruction.
 */
#include "testing/temp_folder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace zuv::testing {

TempFolder::TempFolder() {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::temp_directory_path(ec);
  if (ec) throw std::runtime_error("no temporary folder: " + ec.message());
  std::random_device random;
  // Up to 100 names are tried, each built from two random_device values.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto name = "zuv_test_" + std::to_string(random()) + "_" + std::to_string(random());
    // create_directory is false without an error when the name exists: try another.
    if (std::filesystem::create_directory(parent / name, ec)) {
      path_ = parent / name;
      return;
    }
    // An error other than an existing name ends the search at once and its message goes into the
    // exception; 100 taken names give the message without it.
    if (ec) break;
  }
  throw std::runtime_error(parent.string() + ": cannot create a test folder" + (ec ? ": " + ec.message() : ""));
}

std::string TempFolder::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  // A missing file leaves the stream failed, so both iterators meet at once and the result is
  // empty.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void TempFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ / name, std::ios::binary | std::ios::trunc) << bytes;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Errors are dropped because a destructor must not throw.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zuv::testing
