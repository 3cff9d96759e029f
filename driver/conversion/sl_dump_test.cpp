/*
 * Tests sl::ConvertDump on in-memory files. Each run starts from fresh platform::MemoryFiles
 * holding in.txt and, optionally, an existing out.txt, and returns the Outcome together with the
 * output's bytes. The record table is the core: every line is converted alone and then again in
 * each of its GeneralForms, which must give the same bytes, counts and first skip reason, so the
 * dump converter's short-line reading and its general reading cannot drift apart. The other tests
 * cover lines that are passed over, empty and appended outputs, running numbers, large outputs,
 * comma and line-end handling, and failing file operations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/conversion/sl_convert.h"
#include "platform/fake/fault_sweep.h"
#include "platform/fake/memory_files.h"

namespace zuv::driver::sl {
namespace {

using namespace std::string_literals;

// Article downloads have five fields with the barcode last; totals of departments and PLUs have
// six, with a Description third and the number last.
const char kArticleHeader[] = "DataCode|DataDescription|Quantity|Sold|Barcode\r\n";
const char kTotalsHeader[] = "DataCode|DataDescription|Description|Quantity|Sold|Index\r\n";

struct Result {
  Outcome outcome;
  std::string output;
};

// Each call builds its own MemoryFiles, so no run sees another's files. When existing is given, it
// becomes out.txt before the conversion.
Result Dump(Table table, const std::string& input, bool append = false, const std::string* existing = nullptr) {
  platform::MemoryFiles files;
  files.contents["in.txt"] = input;
  if (existing) files.contents["out.txt"] = *existing;
  Result run;
  run.outcome = ConvertDump(files, table, "in.txt", "out.txt", append);
  run.output = files.contents.count("out.txt") ? files.contents["out.txt"] : "<none>";
  return run;
}

struct RecordCase {
  Table table;
  const char* line;
  const char* sl;  // nullptr: the record is skipped
};

// The line in forms that mean the same but are read the general way, not by the masks of short
// clean lines: blanks before or after one field at a time (trimmed again), and a long second
// field, which no SL record takes. Lines of one field have no such forms.
std::vector<std::string> GeneralForms(const std::string& line) {
  std::vector<std::string> forms;
  const std::size_t first = line.find('|');
  if (first == std::string::npos) return forms;
  // For "41|A|B" the loop yields "41|  A|B", "41|A |B", "41|A|  B" and "41|A|B ". The first field
  // is never padded.
  for (std::size_t bar = first; bar != std::string::npos; bar = line.find('|', bar + 1)) {
    // The field after this bar ends at the next bar or, for the last field, at the end of the
    // line.
    const std::size_t end = std::min(line.find('|', bar + 1), line.size());
    const std::string before = line.substr(0, bar + 1), field = line.substr(bar + 1, end - bar - 1),
                      after = line.substr(end);
    forms.push_back(before + "  " + field + after);
    forms.push_back(before + field + " " + after);
  }
  const std::size_t second = std::min(line.find('|', first + 1), line.size());
  // Seventy bytes in the second field push the line past the 64-byte limit under which the dump
  // converter tries its short-line reading. For example, "41|A|B" becomes "41|", then seventy T's,
  // then "|B".
  forms.push_back(line.substr(0, first + 1) + std::string(70, 'T') + line.substr(second));
  return forms;
}

// One download record line each, converted alone, as it is and in its general forms.
TEST(ConvertDump, MapsEachRecordToItsSlLine) {
  // The barcode cases show the single rewrite: only a 7-character barcode starting with 2 gets six
  // zeros appended, so 8123456, 212345 and the 13-digit form pass through as they are.
  const RecordCase cases[] = {
      // Articles: running number, barcode, quantity, value in cents.
      {Table::kArticles, "42|TOT. PLU_BCR |12,000|45,60|8001234567890",
       "RDUM,@B,N1,C8001234567890,Q12.000,V4560,B1,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|0,99|2123456", "RDUM,@B,N1,C2123456000000,Q1.000,V99,B1,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|0,99|8123456", "RDUM,@B,N1,C8123456,Q1.000,V99,B1,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|0,99|2123456000000", "RDUM,@B,N1,C2123456000000,Q1.000,V99,B1,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|0,99|212345", "RDUM,@B,N1,C212345,Q1.000,V99,B1,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |0|0,00|0", "RDUM,@B,N1,C0,Q0.000,V0,B1,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |0,000|-5,00|0", "RDUM,@B,N1,C0,Q0.000,V-500,B1,E,A1;"},
      {Table::kArticles, "42 |  x  |  2,500  |  1,05  |  800  ", "RDUM,@B,N1,C800,Q2.500,V105,B1,E,A1;"},
      {Table::kArticles, "42,0|TOT. PLU_BCR |1,000|1,00|8", "RDUM,@B,N1,C8,Q1.000,V100,B1,E,A1;"},
      // Departments and PLUs: their own number, description with commas made points.
      {Table::kDepartments, "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3", "RDUM,@R,N3,:SURGELATI,Q12.000,V4560,E,A1;"},
      {Table::kDepartments, "41|TOT. REPARTO N.4|PANE, LATTE|0|0,00|4", "RDUM,@R,N4,:PANE. LATTE,Q0.000,V0,E,A1;"},
      {Table::kDepartments, "41|TOT. REPARTO N.5||1,000|1,00|5", "RDUM,@R,N5,:,Q1.000,V100,E,A1;"},
      // A ";" would end the SL record for its reader: it becomes a point, as a comma does.
      {Table::kDepartments, "41|TOT. REPARTO N.6|CAFF\xC8;BAR|1,000|1,00|6", "RDUM,@R,N6,:CAFF\xC8.BAR,Q1.000,V100,E,A1;"},
      {Table::kInternalPlu, "43|T|;A,B;|1,000|1,00|6", "RDUM,@P,N6,:.A.B.,Q1.000,V100,E,A1;"},
      {Table::kInternalPlu, "43|T|UNA DESCRIZIONE; BEN PIU LUNGA;|1|1|7", "RDUM,@P,N7,:UNA DESCRIZIONE. BEN PIU LUNGA.,Q1,V100,E,A1;"},
      {Table::kInternalPlu, "43|TOT. PLU_INT N.7|PANE|1,000|1,20|7", "RDUM,@P,N7,:PANE,Q1.000,V120,E,A1;"},
      {Table::kInternalPlu, "43|TOT. PLU_INT N.8| ACQUA |24,000|12000,00|8", "RDUM,@P,N8,:ACQUA,Q24.000,V1200000,E,A1;"},
      // Amounts are read as the download writes them; anything else is not guessed at.
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|45,6|8", "RDUM,@B,N1,C8,Q1.000,V4560,B1,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|45|8", "RDUM,@B,N1,C8,Q1.000,V4500,B1,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|45,600|8", "RDUM,@B,N1,C8,Q1.000,V4560,B1,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|007,5|8", "RDUM,@B,N1,C8,Q1.000,V750,B1,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|+1,00|8", "RDUM,@B,N1,C8,Q1.000,V100,B1,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|,50|8", "RDUM,@B,N1,C8,Q1.000,V50,B1,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|-,05|8", "RDUM,@B,N1,C8,Q1.000,V-5,B1,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|-0,00|8", "RDUM,@B,N1,C8,Q1.000,V0,B1,E,A1;"},
      {Table::kArticles, "42|T|1,000|9999999999999,99|8", "RDUM,@B,N1,C8,Q1.000,V999999999999999,B1,E,A1;"},
      {Table::kArticles, "42|T|1|00000000000000001,00|8", "RDUM,@B,N1,C8,Q1,V100,B1,E,A1;"},
      // Quantities are read exactly, like amounts, and written with their comma made a point;
      // numbers are whole numbers from 1, written without leading zeros or decimals.
      {Table::kArticles, "42|T|1,234|45|8,1", "RDUM,@B,N1,C8.1,Q1.234,V4500,B1,E,A1;"},
      {Table::kArticles, "42|T|+2,500|45|8", "RDUM,@B,N1,C8,Q2.500,V4500,B1,E,A1;"},
      {Table::kArticles, "42|T|-1,000|-1,00|8", "RDUM,@B,N1,C8,Q-1.000,V-100,B1,E,A1;"},
      {Table::kArticles, "42|T|999999999999,999|1,00|8", "RDUM,@B,N1,C8,Q999999999999.999,V100,B1,E,A1;"},
      {Table::kDepartments, "41|T|A|1,000|1,00|3,0", "RDUM,@R,N3,:A,Q1.000,V100,E,A1;"},
      {Table::kDepartments, "41|T|A|1,000|1,00|007", "RDUM,@R,N7,:A,Q1.000,V100,E,A1;"},
      {Table::kInternalPlu, "43|T|A|1,000|1,00|999999999999999", "RDUM,@P,N999999999999999,:A,Q1.000,V100,E,A1;"},
      {Table::kArticles, "42|T|1.000,5|1,00|8", nullptr},
      {Table::kArticles, "42|T|1.000|1,00|8", nullptr},
      {Table::kArticles, "42|T|1e3|1,00|8", nullptr},
      {Table::kArticles, "42|T|1,0005|1,00|8", nullptr},
      {Table::kArticles, "42|T|12345678901234567|1,00|8", nullptr},
      {Table::kDepartments, "41|T|A|1,000|1,00|1,5", nullptr},
      {Table::kDepartments, "41|T|A|1,000|1,00|1.000", nullptr},
      {Table::kDepartments, "41|T|A|1,000|1,00|1e1", nullptr},
      {Table::kDepartments, "41|T|A|1,000|1,00|-5", nullptr},
      {Table::kDepartments, "41|T|A|1,000|1,00|0", nullptr},
      {Table::kInternalPlu, "43|T|A|1,000|1,00|99999999999999999999", nullptr},
      {Table::kInternalPlu, "43|T|UNA DESCRIZIONE, BEN PIU LUNGA|1|1|7", "RDUM,@P,N7,:UNA DESCRIZIONE. BEN PIU LUNGA,Q1,V100,E,A1;"},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|45.60|8", nullptr},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|45,605|8", nullptr},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000||8", nullptr},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|EURO|8", nullptr},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|12345678901234,00|8", nullptr},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|4 5|8", nullptr},
      // Quantities, numbers and barcodes must be there.
      {Table::kArticles, "42|TOT. PLU_BCR ||1,00|8", nullptr},
      {Table::kArticles, "42|TOT. PLU_BCR |PEZZI|1,00|8", nullptr},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|1,00|", nullptr},
      {Table::kDepartments, "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|", nullptr},
      {Table::kDepartments, "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|TRE", nullptr},
      // Too few fields, and a description holding "|", which moves every later field.
      {Table::kArticles, "42", nullptr},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|1,00", nullptr},
      {Table::kDepartments, "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60", nullptr},
      {Table::kDepartments, "41|TOT. REPARTO N.3|PANE|LATTE|1,000|45,60|3", nullptr},
      {Table::kDepartments, "41|TOT. REPARTO N.3|A|1,000|1,000|45,60|3", nullptr},
      {Table::kArticles, "42|TOT. PLU_BCR |1,000|1,00|8|9", nullptr},
  };
  for (const auto& c : cases) {
    const Result run = Dump(c.table, c.line);
    if (c.sl) {
      EXPECT_EQ(run.output, std::string(c.sl) + "\r\n") << c.line;
      EXPECT_TRUE(run.outcome.result) << c.line;
      EXPECT_EQ(run.outcome.counted, 1) << c.line;
    } else {
      EXPECT_EQ(run.output, "") << c.line;
      EXPECT_FALSE(run.outcome.result) << c.line;
      EXPECT_EQ(run.outcome.counted, 0) << c.line;
      EXPECT_EQ(run.outcome.skipped, 1) << c.line;
      // Here only the line number in the reason is checked; the full reasons are compared between
      // forms below.
      EXPECT_NE(run.outcome.first_skipped.find("line 1: "), std::string::npos) << run.outcome.first_skipped;
    }
    // Every general form must match the plain run exactly, the skip reason included. Blanks around
    // a field and a long second field must change neither the record written nor the wording of a
    // skip.
    for (const std::string& form : GeneralForms(c.line)) {
      const Result general = Dump(c.table, form);
      EXPECT_EQ(general.output, run.output) << form;
      EXPECT_EQ(general.outcome.counted, run.outcome.counted) << form;
      EXPECT_EQ(general.outcome.skipped, run.outcome.skipped) << form;
      EXPECT_EQ(general.outcome.first_skipped, run.outcome.first_skipped) << form;
    }
  }
}

// Only lines whose first field reads as 41 are taken: "041" is the number 41, while "DataCode", an
// empty field, "4 1" and a line without a bar are not. The 42 and 43 records are of other kinds,
// so they are passed over rather than skipped.
TEST(ConvertDump, PassesOverLinesThatAreNotRecordsOfItsKind) {
  const std::string input = std::string(kTotalsHeader) +
                            "\r\n"
                            "41|TOT. REPARTO N.1|A|1,000|1,00|1\r\n"
                            "43|TOT. PLU_INT N.1|A|1,000|1,00|1\r\n"
                            "42|TOT. PLU_BCR |1,000|1,00|8\r\n"
                            "041|x|y|1|2|3\r\n"  // the number 41 too
                            "DataCode|41\r\n"
                            "|41|A|1,000|1,00|1\r\n"
                            "   \r\n"
                            "no bar at all\r\n"
                            "4 1|TOT. REPARTO N.9|A|1,000|1,00|9\r\n";
  Result run = Dump(Table::kDepartments, input);
  // The 041 line gives N3 from its index, :y as its description, quantity 1 written as Q1 and
  // amount 2 written as V200.
  EXPECT_EQ(run.output,
            "RDUM,@R,N1,:A,Q1.000,V100,E,A1;\r\n"
            "RDUM,@R,N3,:y,Q1,V200,E,A1;\r\n");
  EXPECT_EQ(run.outcome.counted, 2);
  EXPECT_EQ(run.outcome.skipped, 0);
}

// A header without records: truncation leaves an empty file with no error text, append keeps the
// old content, and a new output is still created. All three return false because nothing was
// counted.
TEST(ConvertDump, HeaderOnlyGivesAnEmptyFileAndFalse) {
  std::string old = "old content\r\n";
  Result truncated = Dump(Table::kDepartments, kTotalsHeader, false, &old);
  EXPECT_FALSE(truncated.outcome.result);
  EXPECT_EQ(truncated.output, "");
  EXPECT_EQ(truncated.outcome.error, "");
  Result appended = Dump(Table::kDepartments, kTotalsHeader, true, &old);
  EXPECT_FALSE(appended.outcome.result);
  EXPECT_EQ(appended.output, old);
  Result fresh = Dump(Table::kArticles, kArticleHeader);
  EXPECT_EQ(fresh.output, "");  // created
}

// Append puts the new line after the old one, while truncation leaves only the new line.
TEST(ConvertDump, AppendsOrTruncates) {
  std::string old = "RDUM,@R,N9,:OLD,Q1.000,V1,E,A1;\r\n";
  const std::string input = std::string(kTotalsHeader) + "41|TOT. REPARTO N.1|A|1,000|1,00|1\r\n";
  const std::string line = "RDUM,@R,N1,:A,Q1.000,V100,E,A1;\r\n";
  EXPECT_EQ(Dump(Table::kDepartments, input, true, &old).output, old + line);
  EXPECT_EQ(Dump(Table::kDepartments, input, false, &old).output, line);
}

// The second header, in the middle, is passed over like the first. Departments keep their own
// numbers, so N1 and N2 repeat.
TEST(ConvertDump, ConvertsADownloadAppendedTwice) {
  const std::string part = std::string(kTotalsHeader) +
                           "41|TOT. REPARTO N.1|A|1,000|1,00|1\r\n"
                           "41|TOT. REPARTO N.2|B|2,000|2,00|2\r\n";
  Result run = Dump(Table::kDepartments, part + part);
  EXPECT_EQ(run.outcome.counted, 4);
  EXPECT_EQ(run.output,
            "RDUM,@R,N1,:A,Q1.000,V100,E,A1;\r\nRDUM,@R,N2,:B,Q2.000,V200,E,A1;\r\n"
            "RDUM,@R,N1,:A,Q1.000,V100,E,A1;\r\nRDUM,@R,N2,:B,Q2.000,V200,E,A1;\r\n");
}

TEST(ConvertDump, NumbersArticlesWithoutGapsOverSkippedRecords) {
  const std::string input = std::string(kArticleHeader) +
                            "42|TOT. PLU_BCR |1,000|1,00|111\r\n"
                            "42|TOT. PLU_BCR |1,000|1,0x|222\r\n"
                            "42|TOT. PLU_BCR |1,000|3,00|333\r\n";
  Result run = Dump(Table::kArticles, input);
  EXPECT_EQ(run.output,
            "RDUM,@B,N1,C111,Q1.000,V100,B1,E,A1;\r\n"
            "RDUM,@B,N2,C333,Q1.000,V300,B1,E,A1;\r\n");
  EXPECT_FALSE(run.outcome.result);  // a total the host would not see: not done
  EXPECT_EQ(run.outcome.counted, 2);
  EXPECT_EQ(run.outcome.skipped, 1);
  EXPECT_EQ(run.outcome.first_skipped, "line 3: amount not readable: 1,0x");
}

// Record numbers run up to five digits, so the running counter's text grows by a digit at 10, 100,
// 1000 and 10000.
TEST(ConvertDump, NumbersManyArticlesInOrder) {
  // More than a megabyte of output: it goes to the file in a small first block and large ones
  // after it, and no line is lost or cut at their edges.
  std::string input = kArticleHeader, expected;
  for (int i = 1; i <= 30000; ++i) {
    input += "42|TOT. PLU_BCR |1,000|1,00|" + std::to_string(i) + "\r\n";
    expected += "RDUM,@B,N" + std::to_string(i) + ",C" + std::to_string(i) + ",Q1.000,V100,B1,E,A1;\r\n";
  }
  const std::string output = Dump(Table::kArticles, input).output;
  // The first difference, rather than a comparison of megabytes.
  const std::size_t same = static_cast<std::size_t>(
      std::mismatch(output.begin(), output.end(), expected.begin(), expected.end()).first - output.begin());
  EXPECT_EQ(output.substr(same, 60), expected.substr(same, 60)) << "at byte " << same;
}

// Lengths 1 to 40 keep every line under 64 bytes, so these lines go through the short-line
// reading, and they cross its 16-byte copy groups.
TEST(ConvertDump, MakesEveryCommaOfADescriptionAPoint) {
  // Short and long descriptions, commas first, last and everywhere.
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string commas(length, ','), mixed;
    // Every third byte from the first is a comma and the rest are letters: length 4 gives ",BC,",
    // written as ".BC.".
    for (std::size_t i = 0; i < length; ++i) mixed += i % 3 == 0 ? ',' : static_cast<char>('A' + i % 26);
    std::string mixed_sl = mixed;
    for (char& c : mixed_sl)
      if (c == ',') c = '.';
    Result run = Dump(Table::kInternalPlu, "43|T|" + commas + "|1|1,00|1\r\n43|T|" + mixed + "|1|1,00|2\r\n");
    EXPECT_EQ(run.output, "RDUM,@P,N1,:" + std::string(length, '.') + ",Q1,V100,E,A1;\r\n" + "RDUM,@P,N2,:" +
                              mixed_sl + ",Q1,V100,E,A1;\r\n")
        << length;
  }
}

TEST(ConvertDump, ReadsAnyLineEndAndKeepsOtherBytes) {
  // CR only, LF only, CR LF, a last line without end; a NUL and Windows-1252 letters are data.
  const std::string input = "41|T|A\0B|1,000|1,00|1\r"s +
                            "41|T|\xE0 la carte|1,000|2,00|2\n"
                            "41|T|C|1,000|3,00|3\r\n"
                            "41|T|D|1,000|4,00|4";
  // Each record is written with CR LF whatever ended its input line, and a last line without a
  // line end is still converted.
  Result run = Dump(Table::kDepartments, input);
  EXPECT_EQ(run.output, "RDUM,@R,N1,:A\0B,Q1.000,V100,E,A1;\r\n"s +
                            "RDUM,@R,N2,:\xE0 la carte,Q1.000,V200,E,A1;\r\n"
                            "RDUM,@R,N3,:C,Q1.000,V300,E,A1;\r\n"
                            "RDUM,@R,N4,:D,Q1.000,V400,E,A1;\r\n");
}

TEST(ConvertDump, FileFailuresGiveFalseAndLeaveTheOutputAlone) {
  const std::string input = std::string(kTotalsHeader) + "41|TOT. REPARTO N.1|A|1,000|1,00|1\r\n";
  {
    platform::MemoryFiles files;
    files.contents["out.txt"] = "keep";
    // With no input, the existing out.txt keeps its bytes and the error is exactly the
    // file-not-found text.
    Outcome o = ConvertDump(files, Table::kDepartments, "missing.txt", "out.txt", false);
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.error, "missing.txt: file not found");
    EXPECT_EQ(files.contents["out.txt"], "keep");
  }
  {
    platform::MemoryFiles files;
    // Nor is an out.txt created when append was asked and the input is missing.
    Outcome o = ConvertDump(files, Table::kDepartments, "missing.txt", "out.txt", true);
    EXPECT_FALSE(o.result);
    EXPECT_EQ(files.contents.count("out.txt"), 0u);
  }
  {
    platform::MemoryFiles files;
    files.contents["in.txt"] = input;
    // The input exists but cannot be opened for reading, so the error names in.txt and out.txt is
    // not truncated.
    files.unreadable.insert("in.txt");
    files.contents["out.txt"] = "keep";
    Outcome o = ConvertDump(files, Table::kDepartments, "in.txt", "out.txt", false);
    EXPECT_FALSE(o.result);
    EXPECT_NE(o.error.find("in.txt"), std::string::npos);
    EXPECT_EQ(files.contents["out.txt"], "keep");
  }
  {
    platform::MemoryFiles files;
    files.contents["in.txt"] = input;
    // An output that cannot be opened gives an error naming out.txt.
    files.unwritable.insert("out.txt");
    Outcome o = ConvertDump(files, Table::kDepartments, "in.txt", "out.txt", false);
    EXPECT_FALSE(o.result);
    EXPECT_NE(o.error.find("out.txt"), std::string::npos);
  }
  {
    // The disk fills, or the close fails, at any point: converted records were lost, so the
    // result is false and names the file.
    platform::MemoryFiles files;
    const int met = platform::SweepFileFaults(
        files,
        [&](const platform::FileFault& fault) {
          SCOPED_TRACE(fault.Name());
          // Replacing the whole map restores the input and drops any out.txt before the fault is
          // armed, so every run starts from the same files.
          files.contents = {{"in.txt", input}};
          fault.Arm(files);
          Outcome o = ConvertDump(files, Table::kDepartments, "in.txt", "out.txt", false);
          // The result is true exactly when no fault was injected during the run.
          EXPECT_EQ(o.result, files.injected == 0);
          if (!o.result) {
            EXPECT_NE(o.error.find("out.txt"), std::string::npos) << o.error;
          }
        },
        {platform::FileFault::kWrite, platform::FileFault::kClose});
    // Requires SweepFileFaults to return at least 2 for the write and close faults swept.
    EXPECT_GE(met, 2);
  }
}

}  // namespace
}  // namespace zuv::driver::sl
