/*
 * Tests ConvertLoad, which reads SL load records from one in-memory file and writes a
 * pipe-separated file for one table (articles, departments or internal PLUs). The output is a
 * header line followed by one CRLF-ended line per accepted record. Most tests go through Load,
 * which seeds the fake files, runs the conversion and returns both the Outcome and the resulting
 * output text. The record table checks every case alone and in rewritten general forms, which must
 * agree on every checked field. Later tests check that fields do not carry over between records,
 * that a mixed file is filtered by record type, that bytes pass through unchanged, and that file
 * failures give false.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/conversion/sl_convert.h"
#include "platform/fake/fault_sweep.h"
#include "platform/fake/memory_files.h"

namespace zuv::driver::sl {
namespace {

using namespace std::string_literals;

// Eight columns, matching the load lines expected below: barcode, barcode type, description,
// department, three price levels and the single-item flag.
const std::string kArticlesHeader =
    "Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2|PriceLevel3|SingleItem\r\n";
const std::string kDepartmentsHeader = "Department|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode|Group\r\n";
// Unlike departments, this header has no Group column, so PLU load lines have six fields.
const std::string kPluHeader = "Plu|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode\r\n";

// Any table other than articles or departments gets the PLU header, so kInternalPlu falls through
// to the last branch.
const std::string& HeaderOf(Table table) {
  return table == Table::kArticles ? kArticlesHeader : table == Table::kDepartments ? kDepartmentsHeader : kPluHeader;
}

struct Result {
  Outcome outcome;
  std::string output;
};

// The output file is seeded with stale text, and every expected output starts with a header. A
// case therefore passes only if the conversion replaced out.txt rather than appending to it or
// leaving it alone.
Result Load(Table table, const std::string& input) {
  platform::MemoryFiles files;
  files.contents["in.txt"] = input;
  files.contents["out.txt"] = "old content\r\n";
  Result run;
  run.outcome = ConvertLoad(files, table, "in.txt", "out.txt");
  run.output = files.contents.count("out.txt") ? files.contents["out.txt"] : "<none>";
  return run;
}

// The switch below defines the four kinds. kWritten gives header plus one line with result true.
// kNotWritten and kDropped both leave only the header with skipped 1, but result stays true for
// kNotWritten and is false for kDropped. kNotARecord leaves only the header with result false and
// skipped 0.
enum class Expect { kWritten, kNotWritten, kDropped, kNotARecord };

struct RecordCase {
  Table table;
  const char* line;
  Expect expect;
  // Left empty for every kind except kWritten, the only one that reads it.
  const char* load = "";  // the load line when written
};

// The record in forms that mean the same but are read the general way, not by the masks of
// short clean records: blanks before or after every comma behind the record type (trimmed
// again), and a long element that no table takes.
std::vector<std::string> GeneralForms(const std::string& line) {
  // Two copies of the line are built at once, differing only in where a blank goes around each
  // counted comma.
  std::string blanks_before, blanks_after;
  int commas = 0;
  for (char ch : line) {
    // Short-circuit means ++commas runs only on commas, so only the third and later commas get a
    // blank. For "LOAD,@B,C1,:X;" the forms are "LOAD,@B,C1 ,:X;" and "LOAD,@B,C1, :X;". A line
    // with two or fewer commas comes back unchanged in both forms.
    const bool spaced = ch == ',' && ++commas > 2;
    blanks_before += spaced ? std::string(" ,") : std::string(1, ch);
    blanks_after += spaced ? std::string(", ") : std::string(1, ch);
  }
  // The long Z element is appended after whatever ends the line, including a trailing ';', so it
  // also tests what follows a terminator.
  return {blanks_before, blanks_after, line + ",Z" + std::string(70, '9')};
}

// One SL record each, converted alone, as it is and in its general forms.
TEST(ConvertLoad, MapsEachRecordToItsLoadLine) {
  // Expected lines show prices as cents written with a decimal comma. For example, P129 gives
  // 1,29, X15E1 is 150 cents and gives 1,50, and P1.500 gives 15,00. Leading zeros of a barcode
  // are dropped, so C0123456789012 becomes 123456789012 with type 3. Columns a record leaves out
  // appear as " " for the description and 1 for the department, or 0.
  const RecordCase cases[] = {
      // Articles: barcode type from the length, defaults for the missing columns.
      {Table::kArticles, "LOAD,@B,C8001234567890,:PASTA;,P129,R3;", Expect::kWritten, "8001234567890|1|PASTA|3|1,29|0|0|0"},
      {Table::kArticles, "LOAD,@B,C2123456000005,:PESO;", Expect::kWritten, "2123456000005|7|PESO|1|0|0|0|0"},
      {Table::kArticles, "LOAD,@B,C2123456000105;", Expect::kWritten, "2123456000105|1| |1|0|0|0|0"},
      {Table::kArticles, "LOAD,@B,C2123456000005,:PESO,P5,X0,W-250", Expect::kWritten,
       "2123456000005|7|PESO|1|0,05|0,00|-2,50|0"},
      {Table::kArticles, "LOAD,@B,C2123456000105,P+7,X000129,B1;", Expect::kWritten, "2123456000105|1| |1|0,07|1,29|0|1"},
      {Table::kArticles, "LOAD,@B,C0123456789012;", Expect::kWritten, "123456789012|3| |1|0|0|0|0"},
      {Table::kArticles, "LOAD,@B,C12345678;", Expect::kWritten, "12345678|2| |1|0|0|0|0"},
      {Table::kArticles, "LOAD,@B,C123456789;", Expect::kWritten, "123456789|6| |1|0|0|0|0"},
      {Table::kArticles, "LOAD,@B,C 0012345678;", Expect::kWritten, "12345678|2| |1|0|0|0|0"},
      {Table::kArticles, "LOAD,@B,C00012345678901;", Expect::kDropped},
      {Table::kArticles, "LOAD,@B,C1234567;", Expect::kDropped},
      {Table::kArticles, "LOAD,@B,C0000000;", Expect::kDropped},  // "0": one character
      {Table::kArticles, "LOAD,@B,C12345678,C1234567;", Expect::kDropped},
      {Table::kArticles, "LOAD,@B,C1234567,C12345678;", Expect::kDropped},
      {Table::kArticles, "LOAD,@B,:PASTA,P100;", Expect::kDropped},  // no barcode at all
      {Table::kArticles, "LOAD,@B,C,:PASTA;", Expect::kDropped},     // a tag alone is no field
      {Table::kArticles, "LOAD,@B,C;,:PASTA;", Expect::kDropped},
      // Every column, any order, any letter case; the later of two fields wins.
      {Table::kArticles, "  0001 load,@b, w300 ,x200,p100,b1,r12,:TUTTO;,c12345678,Z9,P150;", Expect::kWritten,
       "12345678|2|TUTTO|12|1,50|2,00|3,00|1"},
      {Table::kArticles, "LOAD,@B,C12345678,:FRUTTA;VERDURA", Expect::kWritten, "12345678|2|FRUTTA;VERDURA|1|0|0|0|0"},
      {Table::kArticles, "LOAD,@B,C12345678,:A|B;;", Expect::kWritten, "12345678|2|A B;|1|0|0|0|0"},
      {Table::kArticles, "LOAD,@B,C12345678,:  SPAZI ;", Expect::kWritten, "12345678|2|  SPAZI |1|0|0|0|0"},
      {Table::kArticles, "LOAD,@B,C12345678,:;", Expect::kWritten, "12345678|2||1|0|0|0|0"},
      {Table::kArticles, "LOAD,@B,C12345678,R 3 ;", Expect::kWritten, "12345678|2| |3 |0|0|0|0"},
      {Table::kArticles, "LOAD,@B,C12345678,P1.500,X15E1,W1,5;", Expect::kWritten, "12345678|2| |1|15,00|1,50|0,01|0"},
      {Table::kArticles, "LOAD,@B,C12345678,P-250;", Expect::kWritten, "12345678|2| |1|-2,50|0|0|0"},
      {Table::kArticles, "load,@b,c0123456789012,p1.500,x1,5E2", Expect::kWritten, "123456789012|3| |1|15,00|0,01|0|0"},
      {Table::kArticles, "LOAD , @B , C12345678 ;", Expect::kWritten, "12345678|2| |1|0|0|0|0"},  // not 9 long
      // A price that is not whole cents, or no number, keeps the record out of the file.
      {Table::kArticles, "LOAD,@B,C12345678,P12A;", Expect::kNotWritten},
      {Table::kArticles, "LOAD,@B,C12345678,P1E-1;", Expect::kNotWritten},
      {Table::kArticles, "LOAD,@B,C12345678,P;", Expect::kNotWritten},
      {Table::kArticles, "LOAD,@B,C12345678,P100,X15E-1;", Expect::kNotWritten},
      {Table::kArticles, "LOAD,@B,C12345678,PABC,P100;", Expect::kNotWritten},
      {Table::kArticles, "LOAD,@B,C12345678,P1000000000000000", Expect::kNotWritten},
      {Table::kArticles, "LOAD,@B;,C12345678,P12A,X1E-1", Expect::kNotWritten},
      // A "|" in a code would move every later column.
      {Table::kArticles, "LOAD,@B,C12345678,R3|4;", Expect::kNotWritten},
      {Table::kArticles, "LOAD,@B,C1234567|;", Expect::kNotWritten},
      // Departments: number, description without ";", VAT code and group.
      {Table::kDepartments, "LOAD,@R,N5,:FRUTTA;VERDURA,P100,V1,G2;", Expect::kWritten, "5|FRUTTAVERDURA|1,00|0|0|1|2"},
      {Table::kDepartments, "LOAD,@R,V1,G2,:A|B;", Expect::kWritten, "1|A B|0|0|0|1|2"},
      {Table::kDepartments, "LOAD,@R,N 7,X5,W6,V 22,G 3 ;", Expect::kWritten, "7| |0|0,05|0,06|22|3 "},
      {Table::kDepartments, "LOAD,@R,N7,X5,W6,V22,G3;", Expect::kWritten, "7| |0|0,05|0,06|22|3"},
      {Table::kDepartments, "LOAD,@r;,n5,v1,g2,c9", Expect::kWritten, "5| |0|0|0|1|2"},
      {Table::kDepartments, "LOAD,@R,N5,:FRUTTA,P100,G2;", Expect::kNotWritten},   // no VAT code
      {Table::kDepartments, "LOAD,@R,N5,:FRUTTA,P100,V1;", Expect::kNotWritten},   // no group
      {Table::kDepartments, "LOAD,@R,N5,V;,G;", Expect::kNotWritten},
      {Table::kDepartments, "LOAD,@R,N5,V1,G2,P1E-1;", Expect::kNotWritten},
      {Table::kDepartments, "LOAD,@R,N5|6,V1,G2;", Expect::kNotWritten},
      {Table::kDepartments, "LOAD,@R,C12345678,V1,G2;", Expect::kWritten, "1| |0|0|0|1|2"},  // C is no department tag
      // Department and PLU numbers are plain digits: the upload would pass over anything else.
      {Table::kDepartments, "LOAD,@R,NABC,V1,G2;", Expect::kNotWritten},
      {Table::kDepartments, "LOAD,@R,N-5,V1,G2;", Expect::kNotWritten},
      {Table::kDepartments, "LOAD,@R,N5.0,V1,G2;", Expect::kNotWritten},
      {Table::kDepartments, "LOAD,@R,N;,V1,G2;", Expect::kNotWritten},
      {Table::kDepartments, "LOAD,@R,N05,V1,G2;", Expect::kWritten, "05| |0|0|0|1|2"},
      {Table::kInternalPlu, "LOAD,@P,CABC,:PANE;", Expect::kNotWritten},
      {Table::kInternalPlu, "LOAD,@P,N12A;", Expect::kNotWritten},
      {Table::kInternalPlu, "LOAD,@P,N1E3;", Expect::kNotWritten},
      // Internal PLUs: C or N for the number, VAT code "0" by default.
      {Table::kInternalPlu, "LOAD,@P,C12,:PANE,P250;", Expect::kWritten, "12|PANE|2,50|0|0|0"},
      {Table::kInternalPlu, "LOAD,@P,N13,:PANE;NERO,V2,G9;", Expect::kWritten, "13|PANENERO|0|0|0|2"},
      {Table::kInternalPlu, "LOAD,@P,C12,N14;", Expect::kWritten, "14| |0|0|0|0"},
      {Table::kInternalPlu, "LOAD,@P,N1,V|;", Expect::kNotWritten},
      // The record type is the element after LOAD, nothing else.
      {Table::kInternalPlu, "LOAD,@R,N5,:OFFERTE @P,V1,G1;", Expect::kNotARecord},
      {Table::kDepartments, "LOAD,@B,C12345678,:@R;", Expect::kNotARecord},
      {Table::kArticles, "LOAD,@BX,C12345678;", Expect::kNotARecord},
      {Table::kArticles, "LOAD C12345678,@B;", Expect::kDropped},
      {Table::kArticles, "C12345678,@B;", Expect::kNotARecord},
      {Table::kArticles, "LOAD", Expect::kNotARecord},
      {Table::kArticles, "LOAD,", Expect::kNotARecord},
      {Table::kArticles, "LOAD,@B", Expect::kDropped},
      {Table::kInternalPlu, "LOAD,@P;", Expect::kWritten, "1| |0|0|0|0"},
      {Table::kArticles, "RDUM,@B,N1,C12345678,Q1.000,V1,B1,E,A1;", Expect::kNotARecord},
  };
  // Each case runs once as written; that run is both the reference for its general forms and the
  // value checked against the expectation.
  for (const auto& c : cases) {
    const Result run = Load(c.table, c.line);
    // The forms are compared with the plain run, not with the expectation, so a form that is read
    // differently fails even when the expected text itself is wrong.
    for (const std::string& form : GeneralForms(c.line)) {
      const Result general = Load(c.table, form);
      EXPECT_EQ(general.output, run.output) << form;
      EXPECT_EQ(general.outcome.result, run.outcome.result) << form;
      EXPECT_EQ(general.outcome.counted, run.outcome.counted) << form;
      EXPECT_EQ(general.outcome.skipped, run.outcome.skipped) << form;
      EXPECT_EQ(general.outcome.first_skipped, run.outcome.first_skipped) << form;
    }
    const std::string& header = HeaderOf(c.table);
    switch (c.expect) {
      case Expect::kWritten:
        // Exactly one load line must follow the header, ending in CRLF like the header.
        EXPECT_EQ(run.output, header + c.load + "\r\n") << c.line;
        EXPECT_TRUE(run.outcome.result) << c.line;
        break;
      case Expect::kNotWritten:
        EXPECT_EQ(run.output, header) << c.line;
        EXPECT_TRUE(run.outcome.result) << c.line;  // counted, as a record with a fault
        EXPECT_EQ(run.outcome.skipped, 1) << c.line;
        break;
      case Expect::kDropped:
        EXPECT_EQ(run.output, header) << c.line;
        // A dropped record still counts as skipped, yet turns the whole result false when nothing
        // else is written.
        EXPECT_FALSE(run.outcome.result) << c.line;
        EXPECT_EQ(run.outcome.skipped, 1) << c.line;
        break;
      case Expect::kNotARecord:
        EXPECT_EQ(run.output, header) << c.line;
        EXPECT_FALSE(run.outcome.result) << c.line;
        // A line that is not a record of this table is neither skipped nor counted.
        EXPECT_EQ(run.outcome.skipped, 0) << c.line;
        break;
    }
  }
}

TEST(ConvertLoad, SaysWhichNumberItRefused) {
  const Result departments = Load(Table::kDepartments, "LOAD,@R,N1,V1,G1;\r\nLOAD,@R,NABC,:X,V1,G2;\r\n");
  EXPECT_EQ(departments.output, kDepartmentsHeader + "1| |0|0|0|1|1\r\n");
  EXPECT_EQ(departments.outcome.counted, 2);
  // The message numbers lines from 1 and quotes the refused text as read.
  EXPECT_EQ(departments.outcome.first_skipped, "line 2: department number not readable: ABC");
  const Result plu = Load(Table::kInternalPlu, "LOAD,@P,C7 7;\r\n");
  // The inner blank of "7 7" stays in the quoted text, so the number is refused as written rather
  // than after dropping blanks.
  EXPECT_EQ(plu.outcome.first_skipped, "line 1: PLU number not readable: 7 7");
}

TEST(ConvertLoad, StartsEveryRecordFromItsDefaults) {
  // Nothing of one record reaches the next: not the description, not the barcode, not the VAT.
  Result articles = Load(Table::kArticles,
                      "LOAD,@B,C12345678,:PASTA,P100,R3,B1;\r\n"
                      "LOAD,@B,:SENZA CODICE,P200;\r\n"
                      "LOAD,@B,C87654321;\r\n");
  // The third record gets " " and department 1 rather than PASTA and 3 from the first, and the
  // second record writes nothing at all.
  EXPECT_EQ(articles.output, kArticlesHeader +
                                 "12345678|2|PASTA|3|1,00|0|0|1\r\n"
                                 "87654321|2| |1|0|0|0|0\r\n");
  // Counted is 2, not 3: a record without a barcode is dropped and left out of the count.
  EXPECT_EQ(articles.outcome.counted, 2);
  EXPECT_EQ(articles.outcome.first_skipped, "line 2: barcode missing");

  Result departments = Load(Table::kDepartments,
                         "LOAD,@R,N1,:UNO,V1,G1;\r\n"
                         "LOAD,@R,N2,:DUE;\r\n"
                         "LOAD,@R,N3,V3,G3;\r\n");
  EXPECT_EQ(departments.output, kDepartmentsHeader +
                                    "1|UNO|0|0|0|1|1\r\n"
                                    "3| |0|0|0|3|3\r\n");
  // All three records are counted: a department missing its VAT code is a faulty record, not a
  // dropped one.
  EXPECT_EQ(departments.outcome.counted, 3);
  EXPECT_EQ(departments.outcome.first_skipped, "line 2: VAT code missing");
}

// Records of one file in several layouts (the order, letter case and number of their tags),
// back and forth: each converts in the file as it does alone.
TEST(ConvertLoad, ReadsEveryRecordOfAFileByItsOwnTags) {
  struct FileCase {
    Table table;
    std::vector<std::string> lines;
  };
  // The lines mix tag order, letter case, repeated tags, bad prices, short or missing barcodes and
  // missing VAT or group, so faulty records sit between good ones.
  const FileCase files[] = {
      {Table::kArticles,
       {"LOAD,@B,C12345678,:PASTA,P100,R3", "LOAD,@B,:RISO,C87654321,P200,R4", "LOAD,@B,c12345679,:PANE,p300,r5",
        "LOAD,@B,C12345670,:OLIO,P400,P5", "LOAD,@B,C12345671,:SALE,PX,P5", "LOAD,@B,C12345672,:ACETO,P600,R6",
        "LOAD,@B,C1234567,:CORTO,P700,R7", "LOAD,@B,:ZUCCHERO,P800,R8,B1", "LOAD,@B,C12345673,:MIELE,P900,R9,B1,X1,W2",
        "LOAD,@B,C12345674,:MIELE,P900,R9,B1,X1,W2,Z3", "LOAD,@B,C12345675,:A,P1,R1,Q", "LOAD,@B,C12345676,:FARINA,P12A,R3",
        "LOAD,@B,C12345677,:PASTA,P100,R3"}},
      {Table::kDepartments,
       {"LOAD,@R,N1,:UNO,P100,V1,G1", "LOAD,@R,N2,:DUE,P200,G2,V2", "LOAD,@R,N3,:TRE,P300,V3,X3",
        "LOAD,@R,N4,:QUATTRO,P400,V;,G4", "LOAD,@R,N5,:CINQUE,P500,V5,G;", "LOAD,@R,N6,:SEI,P600,V6,G6"}},
      {Table::kInternalPlu,
       {"LOAD,@P,C1,:UNO,P100,V1", "LOAD,@P,N2,:DUE,P200,V2", "LOAD,@P,C3,N4,:TRE,P300", "LOAD,@P,:CINQUE,P500",
        "LOAD,@P,C6,:SEI,P600,V6"}},
  };
  for (const FileCase& file : files) {
    std::string input, expected = HeaderOf(file.table);
    // Totals of written and skipped records from the single-line runs, which the whole-file run
    // must reproduce.
    std::int64_t written = 0, skipped = 0;
    for (const std::string& line : file.lines) {
      input += line + "\r\n";
      const Result alone = Load(file.table, line);
      // Each single-line run's output minus its header is the part that line adds to the file.
      expected += alone.output.substr(HeaderOf(file.table).size());
      written += alone.outcome.written;
      skipped += alone.outcome.skipped;
    }
    // The whole file must equal the concatenation of the single-line results, so no record's
    // outcome depends on its neighbours.
    const Result run = Load(file.table, input);
    EXPECT_EQ(run.output, expected) << input;
    EXPECT_EQ(run.outcome.written, written) << input;
    EXPECT_EQ(run.outcome.skipped, skipped) << input;
  }
}

TEST(ConvertLoad, TakesOnlyItsOwnRecordsFromAMixedFile) {
  // Mixes a comment line, an empty line, all three record types, CR-only line ends and a last line
  // without an end.
  const std::string input =
      "; SL load file\r"
      "LOAD,@B,C12345678,:PASTA;\r"
      "LOAD,@R,N5,:FRUTTA,V1,G2;\r"
      "\r"
      "LOAD,@P,C12,:PANE;\r"
      "LOAD,@B,C87654321,:RISO;";  // CR-only line ends, no end on the last line
  // Output lines still end in CRLF even though the input used CR alone.
  EXPECT_EQ(Load(Table::kArticles, input).output,
            kArticlesHeader + "12345678|2|PASTA|1|0|0|0|0\r\n87654321|2|RISO|1|0|0|0|0\r\n");
  EXPECT_EQ(Load(Table::kDepartments, input).output, kDepartmentsHeader + "5|FRUTTA|0|0|0|1|2\r\n");
  EXPECT_EQ(Load(Table::kInternalPlu, input).output, kPluHeader + "12|PANE|0|0|0|0\r\n");
  // When no line belongs to the chosen table, the header is still written and the result is false.
  Result none = Load(Table::kInternalPlu, "LOAD,@B,C12345678;\r\nLOAD,@R,N1,V1,G1;\r\n");
  EXPECT_EQ(none.output, kPluHeader);
  EXPECT_FALSE(none.outcome.result);
}

TEST(ConvertLoad, KeepsBytesOfDescriptions) {
  // The s suffix makes a std::string that keeps the embedded NUL; the text would otherwise end at
  // it, along with the 0xC8 byte before it.
  Result run = Load(Table::kArticles, "LOAD,@B,C12345678,:CAFF\xC8\0X;"s);
  EXPECT_EQ(run.output, kArticlesHeader + "12345678|2|CAFF\xC8\0X|1|0|0|0|0\r\n"s);
}

TEST(ConvertLoad, FileFailuresGiveFalse) {
  {
    platform::MemoryFiles files;
    // No out.txt is seeded here, unlike in Load, so the count check below shows whether the
    // conversion created one.
    Outcome o = ConvertLoad(files, Table::kArticles, "missing.txt", "out.txt");
    EXPECT_FALSE(o.result);
    // The message names the input path followed by "file not found".
    EXPECT_EQ(o.error, "missing.txt: file not found");
    EXPECT_EQ(files.contents.count("out.txt"), 0u);  // no output file
  }
  {
    platform::MemoryFiles files;
    files.contents["in.txt"] = "LOAD,@B,C12345678;\r\n";
    // The fake refuses to read this name, so the input exists but cannot be read.
    files.unreadable.insert("in.txt");
    Outcome o = ConvertLoad(files, Table::kArticles, "in.txt", "out.txt");
    EXPECT_FALSE(o.result);
    // A failed read must not leave an output file behind.
    EXPECT_EQ(files.contents.count("out.txt"), 0u);
  }
  {
    platform::MemoryFiles files;
    files.contents["in.txt"] = "LOAD,@B,C12345678;\r\n";
    // The fake refuses to write this name, and the error must mention it.
    files.unwritable.insert("out.txt");
    Outcome o = ConvertLoad(files, Table::kArticles, "in.txt", "out.txt");
    EXPECT_FALSE(o.result);
    EXPECT_NE(o.error.find("out.txt"), std::string::npos);
  }
  {
    // The disk fills, or the close fails, at any point: false, naming the file.
    platform::MemoryFiles files;
    // The sweep runs the lambda once for each fault point it reaches, for write and close faults
    // only.
    const int met = platform::SweepFileFaults(
        files,
        [&](const platform::FileFault& fault) {
          SCOPED_TRACE(fault.Name());
          // Contents are reset on every run, so output left by one injected fault cannot affect
          // the next.
          files.contents = {{"in.txt", "LOAD,@B,C12345678;\r\n"}};
          fault.Arm(files);
          Outcome o = ConvertLoad(files, Table::kArticles, "in.txt", "out.txt");
          // The conversion succeeds exactly when no fault was injected during this run.
          EXPECT_EQ(o.result, files.injected == 0);
          if (!o.result) {
            EXPECT_NE(o.error.find("out.txt"), std::string::npos) << o.error;
          }
        },
        {platform::FileFault::kWrite, platform::FileFault::kClose});
    // The returned count must be at least 2; a sweep that met fewer fault points fails the test.
    EXPECT_GE(met, 2);
  }
}

}  // namespace
}  // namespace zuv::driver::sl
