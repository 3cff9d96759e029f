/*
 * Checks that two folders with the same prefix get different paths that exist and are empty, that
 * File joins a name onto the path, and that leaving the scope removes the folder together with a
 * subfolder and its file.
 */
#include "emulator/testing/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zuv::emulator::testing {
namespace {

TEST(TempFolder, EachIsNewAndGoesWithItsFiles) {
  std::filesystem::path first_path;
  {
    TempFolder first("zuv_temp_folder_test");
    TempFolder second("zuv_temp_folder_test");
    first_path = first.path();
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(std::filesystem::is_directory(first.path()));
    EXPECT_TRUE(std::filesystem::is_empty(first.path()));
    std::filesystem::create_directory(first.path() / "sub");
    std::ofstream(first.File("sub/a.txt")) << "x";
    EXPECT_EQ(first.File("a.json"), (first.path() / "a.json").string());
  }
  // first_path was copied out of the scope so the check can run after the destructor.
  EXPECT_FALSE(std::filesystem::exists(first_path));
}

}  // namespace
}  // namespace zuv::emulator::testing
