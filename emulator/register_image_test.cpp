/*
 * Tests for reading and writing register images. Most cases start from DefaultJson, change one
 * thing in the JSON tree, dump it back to text and pass it to ParseImage, then check the reported
 * error or the parsed values. The round-trip test runs ParseImage, ImageToJson, SaveImage and
 * LoadImage in turn and requires the JSON text to come out identical at each step. Error checks
 * compare only a prefix of the message, so a case can pin the file and field path without spelling
 * out the whole explanation.
 */
#include "emulator/register_image.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "testing/temp_folder.h"

namespace zuv::emulator {
namespace {

using nlohmann::json;

// Gives a fresh, editable tree on each call, so one case's change never leaks into the next.
json DefaultJson() { return json::parse(DefaultImageJson()); }

TEST(RegisterImage, TheShippedImageLoadsAndIsBuiltIn) {
  std::string error;
  // ZUV_DEFAULT_IMAGE_PATH names the source file on disk; the built-in copy is compared with it
  // below.
  auto from_file = LoadImage(ZUV_DEFAULT_IMAGE_PATH, &error);
  ASSERT_TRUE(from_file) << error;
  EXPECT_EQ(from_file->serial_number, "99QTN012");
  // Records are keyed by position number: at(3) is department 3, whose totals are 4560 cents and
  // 12000 thousandths, that is 12 units.
  EXPECT_EQ(from_file->departments.size, 40);
  EXPECT_EQ(from_file->departments.records.at(3).description, "SURGELATI");
  EXPECT_EQ(from_file->departments.records.at(3).totals.amount, 4560);
  EXPECT_EQ(from_file->departments.records.at(3).totals.quantity, 12000);
  // 2200 hundredths of a percent is a 22 % rate.
  EXPECT_EQ(from_file->vat_rates.records.at(1).rate, 2200);
  EXPECT_EQ(from_file->payments.records.at(3).entries[0].description, "BANCOMAT");
  EXPECT_EQ(from_file->articles.records.size(), 6u);
  // The library carries the same text.
  std::ifstream in(ZUV_DEFAULT_IMAGE_PATH, std::ios::binary);
  // Binary mode reads the bytes unchanged, with no newline translation, so the comparison with the
  // built-in string is byte for byte.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(DefaultImageJson(), text);
}

// Tests that write files get a folder of their own, removed whatever the outcome.
class RegisterImageFile : public ::testing::Test {
 protected:
  zuv::testing::TempFolder dir_;
};

TEST_F(RegisterImageFile, SavingAndLoadingKeepsEverything) {
  std::string error;
  auto img = ParseImage(DefaultImageJson(), "default.json", &error);
  ASSERT_TRUE(img) << error;
  // A single byte above 0x7F, so the writer must turn it into its two-byte UTF-8 form, which the
  // next check looks for.
  img->departments.records[3].description = "CAFF\xC8";  // Windows-1252 È
  img->date = 20240305;
  // Aggregate order follows JournalDoc: date, closure 128, document 1, kind, printed lines.
  img->journal.push_back({20240305, 128, 1, DocKind::kNonFiscal, {"RIGA 1", "RIGA 2"}});
  img->once.Record(0xA1B2C3D4E5F60718ULL, 6, 0, "untagged");  // from before tags: no "tag"
  // The answer is built with an explicit length of 9 so that its leading NUL byte is kept; it
  // tests that arbitrary bytes survive the trip, since answers are written as hexadecimal pairs.
  img->once.Record(0xA1B2C3D4E5F60718ULL, 7, 0x00C0FFEE00C0FFEEULL, std::string("\x00\xFF answer", 9));
  std::string ignored;
  img->once.Resolve(0xA1B2C3D4E5F60718ULL, 9, 0x1234, &ignored);  // closed, not executed
  const std::string once = ImageToJson(*img);
  EXPECT_NE(once.find("CAFF\xC3\x88"), std::string::npos) << "texts are UTF-8 in the file";
  auto back = ParseImage(once, "saved.json", &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->departments.records[3].description, "CAFF\xC8");
  // The ledger must come back equal, including the request that was closed without being executed.
  EXPECT_EQ(back->once, img->once);
  // Writing the reparsed image must reproduce the same text, so nothing is lost or reordered
  // between reading and writing.
  EXPECT_EQ(ImageToJson(*back), once);

  const std::string path = dir_.Path("image.json");
  ASSERT_TRUE(SaveImage(*back, path, &error)) << error;
  // The second save replaces a file that already exists, which the first save did not have to do.
  ASSERT_TRUE(SaveImage(*back, path, &error)) << error << " (replacing an existing file)";
  auto loaded = LoadImage(path, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(ImageToJson(*loaded), once);
}

// Each case breaks one field of the default image; the message must name the file, the field
// and what is wrong with it.
TEST(RegisterImage, ABadFieldIsNamed) {
  // breakit is a plain function pointer; the lambdas below capture nothing, so they convert to it.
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
      {"PLU table larger than the link can number", [](json& j) { j["plus"]["size"] = 32768; },
       "img.json: plus.size: must be from 0 to 32767"},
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
      // What the register cannot hold is refused, not rounded or cut.
      {"fraction of a cent", [](json& j) { j["counters"]["grand_total"] = 1.005; },
       "img.json: counters.grand_total: expected an amount in euros with at most 2 decimals"},
      {"price in tenths of a cent", [](json& j) { j["departments"]["records"][1]["prices"][2] = 0.999; },
       "img.json: departments.records[1].prices[2]: expected an amount in euros with at most 2 decimals"},
      {"quantity in ten-thousandths", [](json& j) { j["plus"]["records"][0]["quantity"] = 1.0005; },
       "img.json: plus.records[0].quantity: expected a quantity with at most 3 decimals"},
      {"tiny amount", [](json& j) { j["payments"]["records"][0]["entries"][0]["amount"] = 1e-7; },
       "img.json: payments.records[0].entries[0].amount: expected an amount in euros with at most 2 decimals"},
      {"smallest double", [](json& j) { j["vat_rates"]["records"][0]["total"] = 5e-324; },
       "img.json: vat_rates.records[0].total: expected an amount in euros with at most 2 decimals"},
      {"negative amount counter", [](json& j) { j["counters"]["daily_collected"] = -0.01; },
       "img.json: counters.daily_collected: must not be negative"},
      {"negative grand total", [](json& j) { j["counters"]["grand_total"] = -5; },
       "img.json: counters.grand_total: must not be negative"},
      {"negative count", [](json& j) { j["counters"]["closures"] = -1; }, "img.json: counters.closures: must be from 0"},
      {"negative payment total", [](json& j) { j["payments"]["records"][0]["entries"][0]["amount"] = -3; },
       "img.json: payments.records[0].entries[0].amount: must not be negative"},
      {"negative price", [](json& j) { j["articles"]["records"][0]["prices"][0] = -0.45; },
       "img.json: articles.records[0].prices[0]: must not be negative"},
      {"VAT rate below 0", [](json& j) { j["vat_rates"]["records"][0]["rate"] = -1; },
       "img.json: vat_rates.records[0].rate: must be from 0 to 100"},
      {"VAT rate above 100", [](json& j) { j["vat_rates"]["records"][0]["rate"] = 100.01; },
       "img.json: vat_rates.records[0].rate: must be from 0 to 100"},
      {"VAT rate in thousandths", [](json& j) { j["vat_rates"]["records"][0]["rate"] = 22.005; },
       "img.json: vat_rates.records[0].rate: expected a rate in percent with at most 2 decimals"},
      {"display row too long", [](json& j) { j["display"] = json::array({"", "12345678901234567"}); },
       "img.json: display[1]: longer than 16 characters"},
      {"department description too long", [](json& j) { j["departments"]["records"][2]["description"] = std::string(25, 'A'); },
       "img.json: departments.records[2].description: longer than 24 characters"},
      {"PLU description too long", [](json& j) { j["plus"]["records"][0]["description"] = std::string(25, 'A'); },
       "img.json: plus.records[0].description: longer than 24 characters"},
      {"article description too long", [](json& j) { j["articles"]["records"][1]["description"] = std::string(30, 'A'); },
       "img.json: articles.records[1].description: longer than 24 characters"},
      {"VAT description too long", [](json& j) { j["vat_rates"]["records"][1]["description"] = std::string(25, 'A'); },
       "img.json: vat_rates.records[1].description: longer than 24 characters"},
      {"payment description too long", [](json& j) { j["payments"]["records"][0]["description"] = std::string(25, 'A'); },
       "img.json: payments.records[0].description: longer than 24 characters"},
      {"sub-entry description too long",
       [](json& j) { j["payments"]["records"][2]["entries"][0]["description"] = std::string(25, 'A'); },
       "img.json: payments.records[2].entries[0].description: longer than 24 characters"},
      {"descriptor too long", [](json& j) { j["presets"]["descriptors"]["5"] = std::string(25, 'A'); },
       "img.json: presets.descriptors.5: longer than 24 characters"},
      {"link client identity", [](json& j) {
         // A link client identity must have exactly 16 hexadecimal digits; "12" is too short.
         j["link_clients"] = json::parse(R"([{"identity": "12", "highest": 1, "requests": []}])");
       }, "img.json: link_clients[0].identity: expected 16 hexadecimal digits"},
      {"link request above highest", [](json& j) {
         // A request id above the client's "highest" is refused, and the message names the allowed
         // range.
         j["link_clients"] = json::parse(
             R"([{"identity": "00000000000000AB", "highest": 1, "requests": [{"id": 2, "executed": true}]}])");
       }, "img.json: link_clients[0].requests[0].id: must be from 1 to 1"},
      {"link answer not hex", [](json& j) {
         // "0G" contains a character that is not a hexadecimal digit.
         j["link_clients"] = json::parse(
             R"([{"identity": "00000000000000AB", "highest": 1, "requests": [{"id": 1, "executed": true, "answer": "0G"}]}])");
       }, "img.json: link_clients[0].requests[0].answer: expected pairs of hexadecimal digits"},
  };
  for (const auto& c : cases) {
    json j = DefaultJson();
    c.breakit(j);
    std::string error;
    // Each case is reported by its name, so a failing case can be found among the many in the
    // list.
    EXPECT_FALSE(ParseImage(j.dump(), "img.json", &error)) << c.name;
    // rfind with position 0 matches only at the start of the message, so expected is checked as a
    // prefix; some cases give only the beginning, such as "journal[0].kind:".
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << c.name << ": " << error;
  }
  std::string error;
  // The text stops in the middle of an object, so the JSON reader itself fails, before any field
  // is checked.
  EXPECT_FALSE(ParseImage("{\"serial_number\": ", "cut.json", &error));
  EXPECT_EQ(error.rfind("cut.json: not valid JSON", 0), 0u) << error;
  EXPECT_FALSE(LoadImage("/nonexistent/zuv.json", &error));
  // No field path here: a file that cannot be opened is reported with its path alone, so the
  // message is compared in full.
  EXPECT_EQ(error, "/nonexistent/zuv.json: cannot be opened");
}

// The limits are the register's: a text as long as its field, the largest rate, the exact cent
// and a negative total of an item (returns beyond sales) are all kept.
TEST(RegisterImage, ValuesAtTheLimitsAreKeptExactly) {
  json j = DefaultJson();
  // The second row is 16 characters but 17 bytes once encoded as UTF-8; the limit counts
  // characters, so it is accepted.
  j["display"] = json::array({"1234567890123456", "CAFF\u00c8 1234567890"});  // È is one character
  j["departments"]["records"][0]["description"] = std::string(24, 'D');
  // 100 % is the largest rate allowed and is kept as 10000 hundredths.
  j["vat_rates"]["records"][0]["rate"] = 100;
  j["vat_rates"]["records"][1]["rate"] = 0;
  // A negative VAT total is accepted: -12.3 euros becomes -1230 cents.
  j["vat_rates"]["records"][1]["total"] = -12.3;
  // 9999999999.99 euros must reach exactly 999999999999 cents, with no double rounding error.
  j["counters"]["grand_total"] = 9999999999.99;
  // The expected 29 shows that the reader rounds to the nearest cent rather than cutting off.
  j["counters"]["daily_collected"] = 0.29;  // 28.999999999999996 cents as a double
  // JSON array index 1 is department number 2 in the default image, which is why the checks below
  // use at(2).
  j["departments"]["records"][1]["amount"] = -1.1;
  // -0.001 is one thousandth of a unit below zero, kept as -1.
  j["departments"]["records"][1]["quantity"] = -0.001;
  std::string error;
  auto img = ParseImage(j.dump(), "img.json", &error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->display[1], "CAFF\xC8 1234567890");
  EXPECT_EQ(img->departments.records.at(1).description, std::string(24, 'D'));
  EXPECT_EQ(img->vat_rates.records.at(1).rate, 10000);
  EXPECT_EQ(img->vat_rates.records.at(2).total, -1230);
  EXPECT_EQ(img->counters.grand_total, 999999999999);
  EXPECT_EQ(img->counters.daily_collected, 29);
  EXPECT_EQ(img->departments.records.at(2).totals.amount, -110);
  EXPECT_EQ(img->departments.records.at(2).totals.quantity, -1);
  auto back = ParseImage(ImageToJson(*img), "saved.json", &error);
  ASSERT_TRUE(back) << error;
  // Written, read and written again, the text is stable.
  EXPECT_EQ(ImageToJson(*back), ImageToJson(*img));
}

// The JSON reader would keep the last of two equal keys; the image reader refuses the file and
// names the key, at any depth.
TEST(RegisterImage, AKeyGivenTwiceIsRefused) {
  // dump() without an indent puts no spaces after ':' or ',', which is what the anchors below rely
  // on to match.
  const std::string text = DefaultJson().dump();
  struct Case {
    // Each anchor is found by its first occurrence, so it must first appear inside the object the
    // message names.
    const char* after;   // the text the repeated key goes after
    const char* insert;
    const char* expected;
  } cases[] = {
      {"{", "\"model\": \"OTHER\", ", "img.json: model: appears twice"},
      {"\"counters\":{", "\"closures\": 1, ", "img.json: counters.closures: appears twice"},
      {"\"description\":\"SURGELATI\",", "\"description\": \"X\", ",
       "img.json: departments.records[2].description: appears twice"},
      {"\"entries\":[{", "\"count\": 0, \"count\": 1, ", "img.json: payments.records[0].entries[0].count: appears twice"},
  };
  for (const auto& c : cases) {
    std::string broken = text;
    // The first "\"entries\":[{" is the first entry of the first payment, which matches the
    // expected path.
    const auto at = broken.find(c.after);
    ASSERT_NE(at, std::string::npos) << c.after;
    // The key is inserted right after the anchor, so it comes before the existing key of the same
    // name in that object.
    broken.insert(at + std::string(c.after).size(), c.insert);
    std::string error;
    EXPECT_FALSE(ParseImage(broken, "img.json", &error)) << c.expected;
    // Compared in full, unlike the prefix check above: the duplicate message has no text after
    // "appears twice".
    EXPECT_EQ(error, c.expected);
  }
  // Equal keys in different objects are fine.
  std::string error;
  // The unchanged text repeats keys such as "description" across many objects, and it must still
  // parse.
  EXPECT_TRUE(ParseImage(text, "img.json", &error)) << error;
}

}  // namespace
}  // namespace zuv::emulator
