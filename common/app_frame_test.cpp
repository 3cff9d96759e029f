/*
 * Checks the frame helpers: heads are zero-padded to four digits, exactly four digits are read
 * back, fields of any bytes up to the longest length round-trip, and a damaged field list is
 * refused.
 */
#include "common/app_frame.h"

#include <gtest/gtest.h>

namespace zuv::app_frame {
namespace {

TEST(AppFrame, RequestHeadIsTheMarkAndFourDigits) {
  EXPECT_EQ(RequestHead(1033), "$1033");
  EXPECT_EQ(RequestHead(7), "$0007");
  EXPECT_EQ(RequestHead(0), "$0000");
  EXPECT_EQ(RequestHead(9999), "$9999");
}

TEST(AppFrame, CommandNumberReadsExactlyFourDigits) {
  struct Case {
    std::string frame;
    int number;
  } cases[] = {
      {"$1033", 1033},
      {"$1021!1\"12", 1021},  // a length character that is a digit is not read
      {"$0007", 7},
      {"$103", -1},
      {"1033", -1},
      {"$10a3", -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandNumber(c.frame), c.number) << c.frame;
}

TEST(AppFrame, FieldsRoundTripAndDamageIsRefused) {
  std::string frame = RequestHead(1021);
  for (std::string_view text : {std::string_view("1"), std::string_view(""), std::string_view("CAFF\xC8"), std::string_view("a\0b", 3)})
    AppendField(frame, text);
  AppendField(frame, std::string(kMaxFieldLength, 'x'));
  // Each text is preceded by its length character: "!" (33) for "1", a blank (32) for the empty
  // field, and "%" (37) for the five-byte third field.
  EXPECT_EQ(frame.substr(0, 9), "$1021!1 %");
  auto fields = SplitFields(std::string_view(frame).substr(1 + kCommandDigits));
  ASSERT_TRUE(fields);
  ASSERT_EQ(fields->size(), 5u);
  EXPECT_EQ((*fields)[2], "CAFF\xC8");
  EXPECT_EQ((*fields)[3], std::string("a\0b", 3));
  EXPECT_EQ((*fields)[4].size(), kMaxFieldLength);
  // The longest field's length character is 32 + 223 = 255, the highest byte value.
  EXPECT_EQ(static_cast<unsigned char>(frame[frame.size() - kMaxFieldLength - 1]), 255u);

  EXPECT_TRUE(SplitFields("")->empty());
  EXPECT_FALSE(SplitFields("#ab")) << "a field that runs past the end";
  EXPECT_FALSE(SplitFields("!a\x1f")) << "a length character below 32";
}

}  // namespace
}  // namespace zuv::app_frame
