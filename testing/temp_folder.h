#pragma once
// For tests and fuzz targets: a folder of their own under the system's temporary folder. Its
// name is new for every object, so concurrent runs and tests never share it, and it is removed
// with everything in it when the object goes, also when a failed assertion ended the test early.
//
//   class SavedImageTest : public ::testing::Test { protected: zuv::testing::TempFolder temp; };
//   TEST_F(SavedImageTest, ...) { const std::string path = temp.Path("saved.json"); ... }
//
// Plain C++ (no test framework), so that a fuzz target can hold one too.
#include <filesystem>
#include <string>

namespace zuv::testing {

class TempFolder {
 public:
  // Creates the folder; throws std::runtime_error naming the temporary folder when it cannot.
  TempFolder();
  // Removes the folder and its contents; a file still open there (Windows) is left behind.
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of name inside the folder, in the system's own spelling.
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  // The content of the file name inside the folder, bytes unchanged; empty when it is missing.
  std::string Read(const std::string& name) const;
  // Writes bytes, unchanged, to the file name inside the folder (created or emptied first).
  void Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace zuv::testing
