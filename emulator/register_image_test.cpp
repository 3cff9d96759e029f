#include "emulator/register_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace zuv::emulator {
namespace {

using nlohmann::json;

json DefaultJson() { return json::parse(DefaultImageJson()); }

TEST(RegisterImage, TheShippedImageLoadsAndIsBuiltIn) {
  std::string error;
  auto from_file = LoadImage(ZUV_DEFAULT_IMAGE_PATH, &error);
  ASSERT_TRUE(from_file) << error;
  EXPECT_EQ(from_file->serial_number, "99QTN012");
  EXPECT_EQ(from_file->departments.size, 40);
  EXPECT_EQ(from_file->departments.records.at(3).description, "SURGELATI");
  EXPECT_EQ(from_file->departments.records.at(3).totals.amount, 4560);
  EXPECT_EQ(from_file->departments.records.at(3).totals.quantity, 12000);
  EXPECT_EQ(from_file->vat_rates.records.at(1).rate, 2200);
  EXPECT_EQ(from_file->payments.records.at(3).entries[0].description, "BANCOMAT");
  EXPECT_EQ(from_file->articles.records.size(), 6u);
  // The library carries the same text.
  std::ifstream in(ZUV_DEFAULT_IMAGE_PATH, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(DefaultImageJson(), text);
}

TEST(RegisterImage, SavingAndLoadingKeepsEverything) {
  std::string error;
  auto img = ParseImage(DefaultImageJson(), "default.json", &error);
  ASSERT_TRUE(img) << error;
  img->departments.records[3].description = "CAFF\xC8";  // Windows-1252 È
  img->date = 20240305;
  img->journal.push_back({20240305, 128, 1, DocKind::kNonFiscal, {"RIGA 1", "RIGA 2"}});
  const std::string once = ImageToJson(*img);
  EXPECT_NE(once.find("CAFF\xC3\x88"), std::string::npos) << "texts are UTF-8 in the file";
  auto back = ParseImage(once, "saved.json", &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->departments.records[3].description, "CAFF\xC8");
  EXPECT_EQ(ImageToJson(*back), once);

  auto dir = std::filesystem::temp_directory_path() / "zuv_image_test";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "image.json").string();
  ASSERT_TRUE(SaveImage(*back, path, &error)) << error;
  ASSERT_TRUE(SaveImage(*back, path, &error)) << error << " (replacing an existing file)";
  auto loaded = LoadImage(path, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(ImageToJson(*loaded), once);
  std::filesystem::remove_all(dir);
}

// Each case breaks one field of the default image; the message must name the file, the field
// and what is wrong with it.
TEST(RegisterImage, ABadFieldIsNamed) {
  struct Case {
    const char* name;
    void (*breakit)(json&);
    const char* expected;
  } cases[] = {
      {"missing serial", [](json& j) { j.erase("serial_number"); }, "img.json: serial_number: missing"},
      {"misspelt field", [](json& j) { j["serial_numbr"] = "x"; }, "img.json: serial_numbr: unknown field"},
      {"wrong type", [](json& j) { j["departments"]["records"][2]["vat_code"] = "2"; },
       "img.json: departments.records[2].vat_code: expected an integer"},
      {"vat code beyond the table", [](json& j) { j["departments"]["records"][0]["vat_code"] = 9; },
       "img.json: departments.records[0].vat_code: must be from 0 to 8"},
      {"number beyond size", [](json& j) { j["departments"]["records"][0]["number"] = 41; },
       "img.json: departments.records[0].number: must be from 1 to 40"},
      {"duplicate number", [](json& j) { j["plus"]["records"][1]["number"] = 1; },
       "img.json: plus.records[1].number: number 1 appears twice"},
      {"two prices", [](json& j) { j["plus"]["records"][0]["prices"] = json::array({1, 2}); },
       "img.json: plus.records[0].prices: expected three prices"},
      {"bad barcode", [](json& j) { j["articles"]["records"][0]["barcode"] = "80012A"; },
       "img.json: articles.records[0].barcode: expected 1 to 13 digits"},
      {"bad payment kind", [](json& j) { j["payments"]["records"][0]["kind"] = "cash"; },
       "img.json: payments.records[0].kind: expected \"collected\""},
      {"missing counter", [](json& j) { j["counters"].erase("grand_total"); }, "img.json: counters.grand_total: missing"},
      {"bad date", [](json& j) { j["date"] = "2024-02-30"; }, "img.json: date: expected a date"},
      {"bad key", [](json& j) { j["key_position"] = "ON"; }, "img.json: key_position: expected \"OFF\""},
      {"bad journal kind", [](json& j) { j["journal"][0]["kind"] = "receipt"; }, "img.json: journal[0].kind:"},
      {"bad preset id", [](json& j) { j["presets"]["flags"]["x1"] = "0"; }, "img.json: presets.flags.x1: the id"},
      {"top level", [](json& j) { j = json::array(); }, "img.json: (top level): expected an object"},
  };
  for (const auto& c : cases) {
    json j = DefaultJson();
    c.breakit(j);
    std::string error;
    EXPECT_FALSE(ParseImage(j.dump(), "img.json", &error)) << c.name;
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << c.name << ": " << error;
  }
  std::string error;
  EXPECT_FALSE(ParseImage("{\"serial_number\": ", "cut.json", &error));
  EXPECT_EQ(error.rfind("cut.json: not valid JSON", 0), 0u) << error;
  EXPECT_FALSE(LoadImage("/nonexistent/zuv.json", &error));
  EXPECT_EQ(error, "/nonexistent/zuv.json: cannot be opened");
}

}  // namespace
}  // namespace zuv::emulator
