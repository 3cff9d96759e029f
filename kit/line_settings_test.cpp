/*
 * Checks that each accepted form parses to the expected fields and bit count, and that each
 * refused form gets an error message beginning with the expected text.
 */
#include "kit/line_settings.h"

#include <gtest/gtest.h>

namespace zuv::kit {
namespace {

TEST(LineSettings, ReadsEverySupportedCombination) {
  struct Case {
    const char* text;
    int baud;
    platform::Parity parity;
    // bits is what BitsPerChar must give: 8 data bits, no parity and 1 stop bit give 1 + 8 + 0 + 1
    // = 10.
    int data, stop, bits;
  } cases[] = {
      {"9600,N,8,1", 9600, platform::Parity::kNone, 8, 1, 10},
      {"9600,n,8,1", 9600, platform::Parity::kNone, 8, 1, 10},
      {"1200,E,7,2", 1200, platform::Parity::kEven, 7, 2, 11},
      {"115200,o,8,2", 115200, platform::Parity::kOdd, 8, 2, 12},
      {" 19200 , E , 7 , 1 ", 19200, platform::Parity::kEven, 7, 1, 10},
      {"14400,N,8,1", 14400, platform::Parity::kNone, 8, 1, 10},
  };
  for (const auto& c : cases) {
    std::string error;
    auto s = ParseLineSettings(c.text, &error);
    ASSERT_TRUE(s) << c.text << ": " << error;
    EXPECT_EQ(s->baud, c.baud);
    EXPECT_EQ(s->parity, c.parity);
    EXPECT_EQ(s->data_bits, c.data);
    EXPECT_EQ(s->stop_bits, c.stop);
    EXPECT_EQ(BitsPerChar(*s), c.bits);
  }
  std::string error;
  // Format writes parity in upper case, so lower-case "e" in the input comes back as "E".
  EXPECT_EQ(FormatLineSettings(*ParseLineSettings("4800,e,7,2", &error)), "4800,E,7,2");
}

TEST(LineSettings, ABadValueIsNamed) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"9600,X,8,1", "line settings \"9600,X,8,1\": parity \"X\" is not N, O or E"},
      {"9601,N,8,1", "line settings \"9601,N,8,1\": baud rate \"9601\" is not one of"},
      {"300,N,8,1", "line settings \"300,N,8,1\": baud rate \"300\""},
      {"fast,N,8,1", "line settings \"fast,N,8,1\": baud rate \"fast\""},
      {"9600,N,9,1", "line settings \"9600,N,9,1\": data bits \"9\" is not 7 or 8"},
      {"9600,N,8,3", "line settings \"9600,N,8,3\": stop bits \"3\" is not 1 or 2"},
      {"9600,N,8", "line settings \"9600,N,8\": expected baud,parity,data bits,stop bits"},
      {"", "line settings \"\": expected"},
      {"001F", "line settings \"001F\": expected"},
  };
  // A case only has to match the start of the message, so a short expected text covers every
  // message that begins with it.
  for (const auto& c : cases) {
    std::string error;
    // "001F" has no comma, so it splits into one part and fails on the part count, not on its
    // characters.
    EXPECT_FALSE(ParseLineSettings(c.text, &error)) << c.text;
    // rfind at position 0 returns 0 only when error begins with c.error.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace zuv::kit
