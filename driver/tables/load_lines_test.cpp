// The load-file lines read into write requests: what is skipped, what is refused with our codes,
// and what each column becomes.
#include "driver/tables/load_lines.h"

#include <gtest/gtest.h>

#include "driver/tables/tables.h"
#include "kit/components/kit_codes.h"

namespace zuv::driver::tables {
namespace {

// Each case runs with a table size of 10. The boundary rows show that the size check includes 10
// itself and has no lower bound. "-40000" passes the size check and fails only the 16-bit
// conversion.
TEST(LoadLinesTest, DepartmentVerdicts) {
  struct Case {
    const char* line;
    LineVerdict verdict;
    std::int32_t refusal;
  };
  const Case cases[] = {
      {"", LineVerdict::kSkip, 0},
      {"Department|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode|Group", LineVerdict::kSkip, 0},
      {"3|A|1,00", LineVerdict::kSkip, 0},            // fewer than 4 columns
      {"x3|A|1,00|2,00", LineVerdict::kSkip, 0},       // key not a number
      {"0|A|1,00|2,00", LineVerdict::kSend, 0},         // no lower bound
      {"10|A|1,00|2,00", LineVerdict::kSend, 0},        // the table size itself
      {"11|A|1,00|2,00", LineVerdict::kRefuse, kErrorAboveTableSize},
      {"-40000|A|1,00|2,00", LineVerdict::kRefuse, kErrorNotConvertible},
      {"2,5|A|1,00|2,00", LineVerdict::kSend, 0},       // rounds half to even: 2
  };
  // Both the verdict and the wire code are checked on every case; kSkip and kSend rows expect 0
  // from the unset refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LoadLine<kit::DepartmentWriteRequest> r = ReadDepartmentLine(c.line, 10);
    EXPECT_EQ(r.verdict, c.verdict);
    EXPECT_EQ(kit::WireCode(r.refusal), c.refusal);
  }
  EXPECT_EQ(ReadDepartmentLine("2,5|A|1|2", 10).request.Number, 2);
  // Raising max to 40000 lets the size check pass, which isolates the conversion limit: 32767 is
  // kept and 32768 is refused as not convertible.
  EXPECT_EQ(ReadDepartmentLine("32767|A|1|2", 40000).request.Number, 32767);
  EXPECT_EQ(kit::WireCode(ReadDepartmentLine("32768|A|1|2", 40000).refusal), kErrorNotConvertible);
}

TEST(LoadLinesTest, DepartmentColumns) {
  // The trailing "||" makes fields 3 and 4 empty, so Price2 and Price3 become "0". VatCode and
  // Group are absent columns, so they keep their empty defaults.
  kit::DepartmentWriteRequest q = ReadDepartmentLine("7|CARNE|1,50||", 10).request;
  EXPECT_EQ(q.FunctionCode, 3220);
  EXPECT_EQ(q.Number, 7);
  EXPECT_EQ(q.Description, "CARNE");
  EXPECT_EQ(q.Price1, "1,50");
  EXPECT_EQ(q.Price2, "0");
  EXPECT_EQ(q.Price3, "0");
  EXPECT_EQ(q.VatCode, "");
  EXPECT_EQ(q.Group, "");
  EXPECT_EQ(q.Fixed, "29");
  EXPECT_EQ(q.Amount1, "0,00");
  EXPECT_EQ(q.Amount2, "0,00");
  // A semicolon stays inside a field, and the eighth column "extra" is ignored.
  q = ReadDepartmentLine("7|A; B|1,50|2|3|4|5|extra", 10).request;
  EXPECT_EQ(q.Description, "A; B");
  EXPECT_EQ(q.Price2, "2");
  EXPECT_EQ(q.VatCode, "4");
  EXPECT_EQ(q.Group, "5");
}

TEST(LoadLinesTest, PluColumns) {
  LoadLine<kit::PluWriteRequest> r = ReadPluLine("5|PANE|1,20|1,30||3", 10);
  ASSERT_EQ(r.verdict, LineVerdict::kSend);
  EXPECT_EQ(r.request.FunctionCode, 3020);
  EXPECT_EQ(r.request.Price2, "1,30");
  EXPECT_EQ(r.request.Price3, "0");
  EXPECT_EQ(r.request.VatCode, "3");
  EXPECT_EQ(ReadPluLine("Plu|Description|PriceLevel1|PriceLevel2", 10).verdict, LineVerdict::kSkip);
}

TEST(LoadLinesTest, Articles) {
  // Type "7" cuts the barcode to 7 characters. The trailing bar makes an empty sixth field, so
  // Price2 is "0", while the absent Price3 stays empty.
  LoadLine<kit::ArticleRequest> r = ReadArticleLine("2000012000007|7|PESO|3|1,00|");
  ASSERT_EQ(r.verdict, LineVerdict::kSend);
  EXPECT_EQ(r.request.Key, "2000012");
  EXPECT_EQ(r.request.Word, 7);
  EXPECT_EQ(r.request.Price2, "0");
  EXPECT_EQ(r.request.Price3, "");
  EXPECT_EQ(r.request.FunctionCode, 3112);
  // Type "1" keeps the whole barcode; the empty seventh field gives Price3 "0", and the eighth
  // fills SingleItem.
  r = ReadArticleLine("2000012000007|1|PESO|3|1,00|2,00||1");
  EXPECT_EQ(r.request.Key, "2000012000007");
  EXPECT_EQ(r.request.Price3, "0");
  EXPECT_EQ(r.request.SingleItem, "1");
  EXPECT_EQ(ReadArticleLine("123|7|A|1|1,00").verdict, LineVerdict::kSkip);  // 5 columns
  EXPECT_EQ(ReadArticleLine("Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2").verdict,
            LineVerdict::kSkip);
  // Because the key is numeric, an out-of-range type and a non-numeric type both refuse the line
  // rather than skip it.
  EXPECT_EQ(kit::WireCode(ReadArticleLine("123|99999|A|1|1,00|2").refusal), kErrorNotConvertible);
  EXPECT_EQ(kit::WireCode(ReadArticleLine("123|x|A|1|1,00|2").refusal), kErrorNotConvertible);
}

}  // namespace
}  // namespace zuv::driver::tables
