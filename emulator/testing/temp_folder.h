#pragma once
// For tests that write files: a folder of their own under the system's temporary folder, with a
// name no other test or run shares, removed with everything in it when the object goes, also when
// the test stops at a failed assertion (hold it in the test's fixture).
#include <filesystem>
#include <string>

namespace zuv::emulator::testing {

class TempFolder {
 public:
  // Creates the folder; throws std::runtime_error when it cannot. prefix starts its name.
  explicit TempFolder(const std::string& prefix = "zuv_test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of name inside the folder, as text.
  std::string File(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace zuv::emulator::testing
