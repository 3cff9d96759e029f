#include "com/toolkit/text.h"

#include <gtest/gtest.h>

namespace zuv::com {
namespace {

TEST(ComText, Windows1252RoundTripsThroughUtf16) {
  struct Case {
    std::string ansi;
    std::wstring wide;
  };
  const Case cases[] = {
      {"", L""},
      {"SRW_DATI.TXT", L"SRW_DATI.TXT"},
      {"caff\xE8 \x80 3,50", L"caff\u00E8 \u20AC 3,50"},  // è and the euro sign
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},  // NULs stay inside the string
      {"\x81\x8D\x8F\x90\x9D", L"\u0081\u008D\u008F\u0090\u009D"},  // the undefined bytes
  };
  for (const Case& c : cases) {
    Bstr wide(c.ansi);
    EXPECT_EQ(std::wstring(wide.get(), SysStringLen(wide.get())), c.wide);
    EXPECT_EQ(FromBstr(wide.get()), c.ansi);
  }
}

TEST(ComText, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  Bstr wide(L"\u03A9 \u4E2D \u0141");  // Omega, a CJK character, Polish L with stroke
  EXPECT_EQ(FromBstr(wide.get()), "? ? ?");
}

TEST(ComText, NullBstrIsTheEmptyString) { EXPECT_EQ(FromBstr(nullptr), ""); }

TEST(ComText, AssignBstrReplacesTheCallersString) {
  BSTR slot = SysAllocString(L"old");
  AssignBstr(&slot, "nuovo \xE8");
  EXPECT_STREQ(slot, L"nuovo \u00E8");
  SysFreeString(slot);
}

TEST(ComText, BooleansAreVisualBasicBooleans) {
  EXPECT_EQ(ToVariantBool(true), -1);
  EXPECT_EQ(ToVariantBool(false), 0);
  EXPECT_TRUE(FromVariantBool(1));  // any non-zero value, as Visual Basic reads it
  EXPECT_TRUE(FromVariantBool(-1));
  EXPECT_FALSE(FromVariantBool(0));
}

}  // namespace
}  // namespace zuv::com
