/*
 * Tests RegisterEngine through both of its entry points: kit operations encoded as link payloads,
 * and application frames built with EncodeAppFields and read back with ParseAppRequest. Each
 * TEST_F starts from a fresh engine on testing::DefaultImage() and a FakeClock, while table-driven
 * tests build one engine per case so that no case sees another's receipt or totals. Most tests
 * send a sequence of commands and check the answer codes, then read the image to see how totals,
 * counters, VAT rates and the journal moved. The order of calls within a test matters, because
 * open receipts, closure steps and journal transfers are state the engine keeps between requests.
 */
#include "emulator/register_engine.h"

#include <gtest/gtest.h>

#include <map>

#include "emulator/testing/test_image.h"
#include "platform/fake/fake_clock.h"

namespace zuv::emulator {
namespace {

using kit::Int;
using kit::Items;
using kit::Op;
using kit::Text;

// A request frame is '$', then the command number in decimal, then the encoded fields.
std::string Frame(int command, const std::vector<std::string>& fields) {
  std::string frame(1, '$');
  frame += std::to_string(command);
  return frame + EncodeAppFields(fields);
}

// A response carries no '$' or command, so "$0000" is put in front to let the request parser split
// its fields, as if it were command 0. An unreadable response records a non-fatal failure and
// gives no fields.
std::vector<std::string> Fields(const std::string& response) {
  auto parsed = ParseAppRequest("$0000" + response);
  EXPECT_TRUE(parsed) << "malformed response";
  return parsed ? parsed->fields : std::vector<std::string>{};
}

// clock_ is declared before engine_, so it is built first; the engine keeps a reference to it for
// its whole life.
class EngineTest : public ::testing::Test {
 protected:
  // {} is the default EngineOptions: attach accepted, no alternating 54/55 codes, chunks of 480
  // bytes, and block reads on.
  EngineTest() : engine_(testing::DefaultImage(), {}, clock_) {}

  // Sends an application frame; returns its response fields.
  std::vector<std::string> App(int command, const std::vector<std::string>& fields = {}) {
    return Fields(engine_.ExecuteAppFrame(Frame(command, fields)));
  }
  // Field i (0-based) of a response; "" when absent, as the control reads it.
  static std::string At(const std::vector<std::string>& f, std::size_t i) { return i < f.size() ? f[i] : ""; }
  // The result code is field 0; it is "" when the response had no fields at all.
  std::string AppCode(int command, const std::vector<std::string>& fields = {}) { return At(App(command, fields), 0); }
  // The same on another engine; the response has at least its code.
  static std::vector<std::string> AppOn(RegisterEngine& engine, int command, const std::vector<std::string>& fields = {}) {
    // The engine is passed in because the table-driven tests make one engine per case instead of
    // using engine_.
    auto f = Fields(engine.ExecuteAppFrame(Frame(command, fields)));
    // Padding an empty response to one field lets callers index [0] without a bounds check.
    if (f.empty()) f.push_back("");
    return f;
  }

  // Requests are encoded and answers decoded, so the payload encoding is exercised in every kit
  // test. An answer that cannot be decoded fails the test and yields no items.
  Items Kit(Op op, const Items& args = {}) {
    // Through the payload encoding, as the link carries it.
    auto answer = kit::DecodeAnswer(engine_.Execute(kit::EncodeRequest(op, args)));
    EXPECT_TRUE(answer);
    return answer ? *answer : Items{};
  }
  // Item 0 of every kit answer is the result code.
  std::int64_t KitCode(Op op, const Items& args = {}) { return *kit::IntAt(Kit(op, args), 0); }
  // Item 1 is the counter value as text, after the code.
  std::string Counter(int id) { return kit::AsText(Kit(Op::kFiscalCounter, {Int(id)}), 1); }

  // A sale line of the 13-field family: kind 1 department, 2 PLU, 3 barcode.
  static std::vector<std::string> SaleFields(const std::string& kind, const std::string& number,
                                             const std::string& amount, const std::string& quantity) {
    // The positions used are 0 for the kind, 2 for the number, 6 for the amount and 7 for the
    // quantity; field 3 is always "1" and the rest stay empty. An empty amount takes the record's
    // price, and an empty quantity counts as one.
    return {kind, "", number, "1", "", "", amount, quantity, "", "", "", "", ""};
  }

  platform::FakeClock clock_;
  RegisterEngine engine_;
};

// The whole path of a paid receipt: open it (1020), sell (1021), read the subtotal (1028), then
// pay (1030), which closes it.
TEST_F(EngineTest, AReceiptMovesTotalsCountersAndJournal) {
  const auto& img = engine_.image();
  const auto before = img.counters;
  const auto dept3 = img.departments.records.at(3).totals;
  const auto vat2 = img.vat_rates.records.at(2).total;
  const auto cash = img.payments.records.at(1).entries[0];

  EXPECT_EQ(AppCode(1020, {"1", "", ""}), "0");
  // 2 x 2,50 books 500 cents and 2000 thousandths to department 3, the amounts checked below.
  EXPECT_EQ(AppCode(1021, SaleFields("1", "3", "2,50", "2")), "0");            // department 3: 2 x 2,50
  EXPECT_EQ(AppCode(1021, SaleFields("3", "8001234567890", "", "")), "0");    // article: 0,45 from its price
  // 5,00 from department 3 plus 0,45 from the article make the subtotal of 5,45.
  EXPECT_EQ(App(1028), (std::vector<std::string>{"0", "5,45"}));
  // Paying 10,00 on 5,45 leaves 4,55 of change, which is answered as the second field.
  EXPECT_EQ(App(1030, {"1", "1", "", "10,00"}), (std::vector<std::string>{"0", "4,55"}));  // change
  EXPECT_FALSE(engine_.receipt_open());

  const auto& after = engine_.image();
  EXPECT_EQ(after.departments.records.at(3).totals.amount, dept3.amount + 500);
  EXPECT_EQ(after.departments.records.at(3).totals.quantity, dept3.quantity + 2000);
  // 1080 is the amount the first article's totals hold in the default image before this sale.
  EXPECT_EQ(after.articles.records[0].totals.amount, 1080 + 45);
  EXPECT_EQ(after.vat_rates.records.at(2).total, vat2 + 500);  // SURGELATI is VAT code 2
  EXPECT_EQ(after.payments.records.at(1).entries[0].count, cash.count + 1);
  EXPECT_EQ(after.payments.records.at(1).entries[0].amount, cash.amount + 545);
  EXPECT_EQ(after.counters.daily_collected, before.daily_collected + 545);
  EXPECT_EQ(after.counters.grand_total, before.grand_total + 545);
  EXPECT_EQ(after.counters.fiscal_receipts, before.fiscal_receipts + 1);
  EXPECT_EQ(Counter(30), std::to_string(before.fiscal_receipts + 1));
  const JournalDoc& doc = after.journal.back();
  EXPECT_EQ(doc.kind, DocKind::kFiscal);
  // The document is dated from the fake clock, not from the image.
  EXPECT_EQ(doc.date, 20240305);
  EXPECT_EQ(doc.number, 16);
  EXPECT_EQ(doc.lines.front(), "SCONTRINO FISCALE");
  // The change line is written with "RESTO", 23 spaces, then the amount.
  EXPECT_NE(std::find(doc.lines.begin(), doc.lines.end(), "RESTO" + std::string(23, ' ') + "4,55"), doc.lines.end());
}

// A void removes an earlier sale of the same line, a subtotal discount lowers the total, and
// payment 4 books the whole total as not collected.
TEST_F(EngineTest, VoidsDiscountsAndNonCollectedPayments) {
  const auto before = engine_.image().counters;
  EXPECT_EQ(AppCode(1021, SaleFields("1", "1", "10,00", "")), "0");  // opens a receipt by itself
  EXPECT_EQ(AppCode(1022, SaleFields("1", "1", "10,00", "")), "0");
  // The first void used up the only matching sale, so a second void of the same line is refused
  // with 13.
  EXPECT_EQ(AppCode(1022, SaleFields("1", "1", "10,00", "")), "13") << "nothing left to void";
  EXPECT_EQ(AppCode(1021, SaleFields("2", "3", "", "")), "0");      // PLU 3, 3,49
  EXPECT_EQ(AppCode(1025, {"1", "0", "", "0,49"}), "0");            // discount
  // PLU 3 at 3,49 less the 0,49 discount gives 3,00.
  EXPECT_EQ(At(App(1028), 1), "3,00");
  EXPECT_EQ(AppCode(1030, {"4", "1", "", ""}), "0");                // all on "not collected"
  const auto& c = engine_.image().counters;
  // The voided 10,00 counts as 1000 cents of voids, while the collected amount stays unchanged
  // because the payment was not collected.
  EXPECT_EQ(c.daily_voids, before.daily_voids + 1000);
  EXPECT_EQ(c.daily_discounts, before.daily_discounts + 49);
  EXPECT_EQ(c.daily_not_collected, before.daily_not_collected + 300);
  EXPECT_EQ(c.daily_collected, before.daily_collected);
  EXPECT_EQ(engine_.image().plus.records.at(3).totals.amount, 349);
}

// The day is closed in two kit steps, FiscalClosure then FiscalClosureEnd, or in one application
// command, 1080.
TEST_F(EngineTest, TheZReportClosesTheDay) {
  ASSERT_EQ(AppCode(1021, SaleFields("1", "2", "1,50", "")), "0");
  // The sale left a receipt open, so the closure is refused until it is paid.
  EXPECT_EQ(KitCode(Op::kFiscalClosure), 10) << "no closure with a receipt open";
  ASSERT_EQ(AppCode(1030, {"1", "1", "", ""}), "0");
  const auto before = engine_.image().counters;
  // FiscalClosureEnd is accepted only once FiscalClosure has succeeded; without that first step it
  // answers 10.
  EXPECT_EQ(KitCode(Op::kFiscalClosureEnd), 10) << "the second step needs the first";
  EXPECT_EQ(KitCode(Op::kFiscalClosure), 0);
  EXPECT_EQ(KitCode(Op::kFiscalClosureEnd), 0);
  const auto& c = engine_.image().counters;
  EXPECT_EQ(c.closures, before.closures + 1);
  // The daily counters and the receipt count start again from zero, while the closure count goes
  // up.
  EXPECT_EQ(c.daily_collected, 0);
  EXPECT_EQ(c.fiscal_receipts, 0);
  EXPECT_EQ(c.grand_total, before.grand_total) << "the grand total survives the closure";
  EXPECT_EQ(Counter(20), "0,00");
  EXPECT_EQ(Counter(40), std::to_string(before.closures + 1));
  EXPECT_EQ(engine_.image().journal.back().kind, DocKind::kZReport);
  // The document numbering also starts again after the Z report.
  EXPECT_EQ(engine_.image().document_number, 0);
  // The application command does the same in one step.
  EXPECT_EQ(AppCode(1080, {"10"}), "0");
  // 1080 adds a second closure on top of the one made by the kit steps.
  EXPECT_EQ(engine_.image().counters.closures, before.closures + 2);
}

// While closure_required is set, sales answer 14 and status field 2 reads "42"; a closure through
// 1080 clears both.
TEST_F(EngineTest, ClosureRequiredBlocksSalesAndShowsInTheStatus) {
  engine_.mutable_image().status.closure_required = true;
  EXPECT_EQ(AppCode(1021, SaleFields("1", "1", "1,00", "")), "14");
  EXPECT_EQ(At(App(1033), 2), "42");
  EXPECT_EQ(AppCode(1080, {"10"}), "0");
  EXPECT_EQ(At(App(1033), 2), "00");
  EXPECT_EQ(AppCode(1021, SaleFields("1", "1", "1,00", "")), "0");
}

// Each case sets a single condition, reads Info_C (field 3 of 1033) and checks one character of
// it. The saved status is then put back, so each case starts from the clean "10000000".
TEST_F(EngineTest, StatusFieldsCarryTheConditionsAtTheirPositions) {
  struct Case {
    void (*set)(Status&);
    std::size_t pos;  // 1-based position in Info_C
    char expected;
  } cases[] = {
      {[](Status& s) { s.fiscal_memory_near_full = true; }, 4, '1'},
      {[](Status& s) { s.paper_near_end = true; }, 5, '2'},
      {[](Status& s) { s.journal_near_full = true; }, 6, '2'},
      {[](Status& s) { s.paper_out = true; }, 5, '1'},
  };
  auto clean = App(1033);
  ASSERT_EQ(clean, (std::vector<std::string>{"0", "00", "00", "10000000"}));
  for (const auto& c : cases) {
    Status saved = engine_.image().status;
    c.set(engine_.mutable_image().status);
    std::string info_c = At(App(1033), 3);
    ASSERT_EQ(info_c.size(), 8u);
    EXPECT_EQ(info_c[c.pos - 1], c.expected) << info_c;
    engine_.mutable_image().status = saved;
  }
}

// Away from the "REG" key position, every application command tried answers 999. Kit operations
// still answer normally.
TEST_F(EngineTest, AWrongKeyPositionAnswers999ToEveryApplicationCommand) {
  engine_.mutable_image().key_position = "PRG";
  for (int command : {1000, 1002, 1021, 1033, 1070, 1090}) EXPECT_EQ(AppCode(command, {"1"}), "999") << command;
  EXPECT_EQ(KitCode(Op::kSerialNumber), 0) << "the kit operations do not depend on the key";
  engine_.mutable_image().key_position = "REG";
  EXPECT_EQ(App(1002, {"1"}), (std::vector<std::string>{"0", "1", "QUENTRA S1"}));
  EXPECT_EQ(App(1002, {"2"}), (std::vector<std::string>{"0", "QT1 4.02"}));
}

TEST_F(EngineTest, PaperOutRefusesPrintingUntilRestart) {
  engine_.mutable_image().status.paper_out = true;
  // With paper_out set, a report that prints (1070) answers 17, while status (1033) still answers.
  EXPECT_EQ(AppCode(1070, {"10"}), "17");
  EXPECT_EQ(AppCode(1033), "0") << "status still answers";
  // 1099 clears the paper condition, and the X report then prints and reaches the journal.
  EXPECT_EQ(AppCode(1099), "0");
  EXPECT_EQ(AppCode(1070, {"10"}), "0");
  EXPECT_EQ(engine_.image().journal.back().kind, DocKind::kXReport);
}

// Department requests carry table 1, a function code (3213 read, 3220 write), the record number
// and a part: part 1 is the programming, part 2 the totals. A read of a number that is not
// programmed, or that lies past the table, answers 12.
TEST_F(EngineTest, DepartmentRecordsReadAndWrite) {
  auto read = [&](int n, int part) { return Kit(Op::kDbRequest, {Int(1), Int(3213), Int(1), Int(n), Int(part), Int(0)}); };
  EXPECT_EQ(kit::Describe(read(3, 1)), "[0, \"SURGELATI\", \"3,80\", \"0,00\", \"0,00\", 2, 1]");
  EXPECT_EQ(kit::Describe(read(3, 2)), "[0, \"45,60\", \"12,000\"]");
  EXPECT_EQ(kit::Describe(read(11, 1)), "[12]") << "not programmed";
  EXPECT_EQ(kit::Describe(read(41, 1)), "[12]") << "beyond the table";

  auto write = [&](Items fields) {
    Items args{Int(1), Int(3220)};
    args.insert(args.end(), fields.begin(), fields.end());
    return KitCode(Op::kDbRequest, args);
  };
  EXPECT_EQ(write({Int(12), Text("NUOVO"), Text("2,40"), Text("0"), Text(""), Text(""), Text(""), Text("29"),
                   Text("0,00"), Text("0,00"), Int(0), Int(0)}),
            0);
  EXPECT_EQ(kit::Describe(read(12, 1)), "[0, \"NUOVO\", \"2,40\", \"0,00\", \"0,00\", 0, 0]");
  // Writes take numbers 1 to 40: 0 and 41 answer 7, while 40 itself is accepted.
  EXPECT_EQ(write({Int(0), Text("ZERO"), Text("1,00")}), 7) << "number 0";
  EXPECT_EQ(write({Int(41), Text("OLTRE"), Text("1,00")}), 7) << "one above the size";
  EXPECT_EQ(write({Int(40), Text("ULTIMO"), Text("1,00")}), 0) << "the size itself";
  EXPECT_EQ(write({Int(5), Text("PANE"), Text("uno")}), 7) << "price that is no number";
  EXPECT_EQ(write({Int(5), Text(std::string(25, 'X')), Text("1,00")}), 7) << "description too long";
  // Clearing the totals, as the download does after reading them.
  EXPECT_EQ(KitCode(Op::kDbClearTotals, {Int(1), Int(2)}), 0);
  EXPECT_EQ(kit::Describe(read(3, 2)), "[0, \"0,00\", \"0,000\"]");
  EXPECT_EQ(kit::Describe(Kit(Op::kDbTableInfo, {Int(1)})), "[0, 40, 12]");
}

// Article writes are keyed by barcode: add (3112) of a barcode already present answers 54, change
// (3120) of a barcode not present answers 55, and a barcode with letters answers 7.
TEST_F(EngineTest, ArticleWritesAnswer54And55) {
  auto write = [&](int fc, const std::string& barcode) {
    return KitCode(Op::kDbRequest, {Int(3), Int(fc), Int(1), Text(barcode), Text("NUOVO ART."), Text("1,20"),
                                    Text("0"), Text("2"), Text("0,00"), Text("0,00"), Text("0"), Text("0"), Text(""),
                                    Text(""), Text(""), Int(0), Int(0)});
  };
  EXPECT_EQ(write(3112, "8009999999999"), 0);
  EXPECT_EQ(write(3112, "8009999999999"), 54) << "add of an existing barcode";
  EXPECT_EQ(write(3120, "8009999999999"), 0);
  EXPECT_EQ(write(3120, "8008888888888"), 55) << "change of a missing barcode";
  EXPECT_EQ(write(3112, "80A"), 7);

  // The walk finds the new article at the end.
  EXPECT_EQ(KitCode(Op::kDbRequest, {Int(3), Int(3113), Int(1), Text("             "), Int(2), Int(2)}), 0);
  std::vector<std::string> texts;
  for (;;) {
    Items r = Kit(Op::kDbRequest, {Int(3), Int(3113), Int(0), Text("0")});
    if (*kit::IntAt(r, 0) != 0) break;
    texts.push_back(kit::AsText(r, 3));
  }
  // Item 3 holds "description;barcode", and the article added above is the last of 7.
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts.back(), "NUOVO ART.;8009999999999");

  // Emptying the table (the upload's pre-cancel).
  EXPECT_EQ(KitCode(Op::kDbRequest2, {Int(3), Int(1000), Int(7)}), 0);
  EXPECT_EQ(kit::Describe(Kit(Op::kDbTableInfo, {Int(3)})), "[0, 1000, 0]");
}

// With alternate_54_55 set, the answers alternate and start with 54, whatever the function code
// and whether or not the barcode exists. This test calls Execute(Op, Items) directly, skipping the
// payload encoding.
TEST(Engine, AlternatesBetween54And55OnRequest) {
  platform::FakeClock clock;
  EngineOptions options;
  options.alternate_54_55 = true;
  RegisterEngine engine(testing::DefaultImage(), options, clock);
  std::vector<std::int64_t> codes;
  for (int fc : {3112, 3120, 3112, 3120}) {
    auto a = engine.Execute(Op::kDbRequest, {Int(3), Int(fc), Int(1), Text("8009999999999")});
    codes.push_back(*kit::IntAt(a, 0));
  }
  EXPECT_EQ(codes, (std::vector<std::int64_t>{54, 55, 54, 55}));
}

// VAT (table 4, 3413) and payment (table 5, 3313) records also read by part: part 1 gives
// description and rate or name, part 2 the totals. Payment 9 answers 12.
TEST_F(EngineTest, VatAndPaymentRecords) {
  EXPECT_EQ(kit::Describe(Kit(Op::kDbRequest, {Int(4), Int(3413), Int(1), Int(1), Int(1), Int(1)})),
            "[0, \"IVA 22%\", \"22,00\"]");
  EXPECT_EQ(kit::Describe(Kit(Op::kDbRequest, {Int(4), Int(3413), Int(1), Int(1), Int(2), Int(1)})), "[0, \"120,40\"]");
  EXPECT_EQ(kit::Describe(Kit(Op::kDbRequest, {Int(5), Int(3313), Int(1), Int(3), Int(1), Int(0)})), "[0, \"BANCOMAT\"]");
  EXPECT_EQ(kit::Describe(Kit(Op::kDbRequest, {Int(5), Int(3313), Int(2), Int(2), Int(1), Int(0)})), "[0, \"ASSEGNI\"]");
  EXPECT_EQ(kit::Describe(Kit(Op::kDbRequest, {Int(5), Int(3313), Int(1), Int(1), Int(2), Int(0)})),
            "[0, \"12\", \"160,40\"]");
  EXPECT_EQ(kit::Describe(Kit(Op::kDbRequest, {Int(5), Int(3313), Int(9), Int(1), Int(1), Int(0)})), "[12]");
}

// Values are the default image's counters, shown as amounts with a comma or as plain counts; an
// unknown id answers 12.
TEST_F(EngineTest, FiscalCountersByTheirIds) {
  struct Case {
    int id;
    const char* value;
  } cases[] = {{20, "187,40"}, {21, "12,50"}, {22, "0,00"}, {24, "3,20"},      {33, "0,00"},
               {26, "1,50"},   {28, "0,00"},  {30, "14"},   {31, "1"},         {32, "2"},
               {40, "127"},    {42, "254310,75"}, {43, "14"}, {44, "199,90"}, {45, "0"}};
  for (const auto& c : cases) EXPECT_EQ(Counter(c.id), c.value) << c.id;
  EXPECT_EQ(KitCode(Op::kFiscalCounter, {Int(99)}), 12);
}

// The request items are: from date, from number, to date, to number, pass, then two more bounds.
// second_only shows those last two selecting receipts by number.
TEST_F(EngineTest, JournalTransferByDatesAndReceiptNumbers) {
  // Pass 1 (fiscal documents) of 4 March: two receipts; pass 2: the Z report.
  auto transfer = [&](Items request) {
    EXPECT_EQ(KitCode(Op::kJournalRequest, request), 0);
    std::vector<std::string> lines;
    // Each JOURNAL-NEXT answer is a code, a flag that is non-zero while more lines follow, then
    // the lines. The guard keeps a transfer that never ends from hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
      Items r = Kit(Op::kJournalNext);
      EXPECT_EQ(*kit::IntAt(r, 0), 0);
      for (std::size_t i = 2; i < r.size(); ++i) lines.push_back(kit::AsText(r, i));
      if (*kit::IntAt(r, 1) == 0) break;
    }
    return lines;
  };
  auto pass1 = transfer({Int(20240304), Int(0), Int(20240304), Int(9999), Int(1), Int(0), Int(9999)});
  EXPECT_EQ(pass1.size(), 15u);
  EXPECT_EQ(pass1.front(), "SCONTRINO FISCALE");
  auto pass2 = transfer({Int(20240304), Int(0), Int(20240304), Int(9999), Int(2), Int(0), Int(9999)});
  ASSERT_FALSE(pass2.empty());
  EXPECT_EQ(pass2.front(), "CHIUSURA GIORNALIERA");
  auto second_only = transfer({Int(20240304), Int(0), Int(20240304), Int(9999), Int(1), Int(2), Int(2)});
  EXPECT_EQ(second_only.size(), 7u);
  EXPECT_EQ(second_only.back(), "Z 0127  MATR. 99QTN012");
  auto nothing = transfer({Int(20240101), Int(0), Int(20240131), Int(9999), Int(1), Int(0), Int(9999)});
  EXPECT_TRUE(nothing.empty());
  // A transfer that has ended leaves none running, so JOURNAL-NEXT answers 10.
  EXPECT_EQ(KitCode(Op::kJournalNext), 10) << "no transfer running";
  // 31 February is no date, so the request answers 1.
  EXPECT_EQ(KitCode(Op::kJournalRequest, {Int(20240231), Int(0), Int(20240301), Int(9999), Int(1), Int(0), Int(9999)}), 1);
}

// 30 one-line receipts write 6 journal lines each, 180 lines in all.
TEST_F(EngineTest, JournalLinesComeInChunks) {
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(AppCode(1021, SaleFields("1", "1", "1,00", "")), "0");
    ASSERT_EQ(AppCode(1030, {"1", "1", "", ""}), "0");
  }
  ASSERT_EQ(KitCode(Op::kJournalRequest, {Int(20240305), Int(0), Int(20240305), Int(9999), Int(1), Int(0), Int(9999)}), 0);
  int chunks = 0;
  std::size_t lines = 0;
  for (;;) {
    Items r = Kit(Op::kJournalNext);
    ++chunks;
    // Each answer holds at most journal_chunk (480) bytes of lines; the 80 extra bytes allow for
    // the code, the flag and the encoding.
    EXPECT_LE(kit::EncodeAnswer(r).size(), 480u + 80u);
    lines += r.size() - 2;
    if (*kit::IntAt(r, 1) == 0) break;
  }
  EXPECT_EQ(lines, 30u * 6u);  // header, sale, total, payment, stamp, period
  EXPECT_GT(chunks, 5);
}

// Command 1090 takes a sub-command in field 0: 1 writes a flag and 2 reads it (only 0 or 1 are
// accepted), 10 and 11 write and read a header line, and a bad value or unknown id answers 16.
// Command 1091 reads and writes keyboard keys, answering 7 past the last key.
TEST_F(EngineTest, PresetsAndKeyboard) {
  EXPECT_EQ(App(1090, {"2", "55"}), (std::vector<std::string>{"0", "2", "55", "0"}));
  EXPECT_EQ(AppCode(1090, {"1", "55", "1"}), "0");
  EXPECT_EQ(At(App(1090, {"2", "55"}), 3), "1");
  EXPECT_EQ(AppCode(1090, {"1", "55", "2"}), "16") << "a flag is 0 or 1";
  EXPECT_EQ(AppCode(1090, {"2", "56"}), "16") << "unknown id";
  EXPECT_EQ(App(1090, {"6", "2"}), (std::vector<std::string>{"0", "6", "2", "0", "999999"}));
  EXPECT_EQ(AppCode(1090, {"10", "1", "NUOVO NEGOZIO"}), "0");
  EXPECT_EQ(At(App(1090, {"11", "1"}), 3), "NUOVO NEGOZIO");
  EXPECT_EQ(AppCode(1090, {"16", "1", "31022024"}), "16") << "not a date";
  EXPECT_EQ(AppCode(1090, {"19"}), "0");

  EXPECT_EQ(At(App(1091, {"2", "1", "1", "3"}), 5), "R001,R002,R003");
  EXPECT_EQ(AppCode(1091, {"1", "2", "47", "2", "X1,X2"}), "0");
  EXPECT_EQ(At(App(1091, {"2", "2", "47", "2"}), 5), "X1,X2");
  EXPECT_EQ(AppCode(1091, {"2", "2", "47", "3"}), "7") << "past the last key";
  EXPECT_EQ(At(App(1091, {"3", "1", "1", "100"}), 5), "48");
}

// Malformed input of every kind gets a coded answer and never ends the engine: an unreadable
// payload answers 1, an unknown kit operation 2, a short or overrunning application frame 1, and
// an unknown command 2.
TEST_F(EngineTest, UnreadableRequestsAreAnsweredNotFatal) {
  EXPECT_EQ(kit::Describe(*kit::DecodeAnswer(engine_.Execute(""))), "[1]");
  EXPECT_EQ(kit::Describe(*kit::DecodeAnswer(engine_.Execute("\x20\xFF"))), "[1]");
  EXPECT_EQ(KitCode(static_cast<Op>(0x7F)), 2);
  EXPECT_EQ(Fields(engine_.ExecuteAppFrame("$12")), (std::vector<std::string>{"1"}));
  EXPECT_EQ(Fields(engine_.ExecuteAppFrame("$1021\x25" "ab")), (std::vector<std::string>{"1"})) << "field runs past the end";
  EXPECT_EQ(AppCode(1050), "2");
  EXPECT_EQ(AppCode(1021, SaleFields("1", "99", "1,00", "")), "12");
  EXPECT_EQ(AppCode(1021, SaleFields("1", "1", "-1", "")), "11");
  EXPECT_EQ(AppCode(1030, {"1", "1", "", ""}), "10") << "payment without a receipt";
  // 1086 reports the last command and its code: the 1030 just above answered 10.
  EXPECT_EQ(App(1086), (std::vector<std::string>{"0", "1030,10"}));
  Items app = Kit(Op::kAppFrame, {Text(Frame(1028, {}))});
  // kAppFrame carries an application frame inside a kit request; the kit code is 0 even though the
  // inner command fails.
  EXPECT_EQ(kit::IntAt(app, 0), 0);
  EXPECT_EQ(kit::AsText(app, 1), "\"10") << "the response frame: code 10, no receipt";
}

// Amounts and quantities are read exactly as the register writes them ("1234,56", no grouping
// mark, no exponent) and refused, not rounded, when they hold more decimals than the register
// keeps: 11 in a sale, a discount or a payment, 16 in a preset, 7 in a record write.
TEST_F(EngineTest, AmountsThatAreNotExactAreRefusedNotRounded) {
  struct Case {
    const char* what;
    bool sale_first;  // a receipt with 10,00 of department 1 is open
    int command;
    std::vector<std::string> fields;
    const char* code;
    const char* subtotal;  // after the command, when it books something
  } cases[] = {
      {"sale", false, 1021, SaleFields("1", "1", "3,80", ""), "0", "3,80"},
      {"sale, one decimal", false, 1021, SaleFields("1", "1", "3,8", ""), "0", "3,80"},
      {"sale, no decimals", false, 1021, SaleFields("1", "1", "1000", ""), "0", "1000,00"},
      {"sale, half a cent", false, 1021, SaleFields("1", "1", "3,805", ""), "11", nullptr},
      {"sale, under a cent", false, 1021, SaleFields("1", "1", "0,004", ""), "11", nullptr},
      {"sale, grouping mark", false, 1021, SaleFields("1", "1", "1.000,00", ""), "11", nullptr},
      {"sale, point for a comma", false, 1021, SaleFields("1", "1", "3.80", ""), "11", nullptr},
      {"sale, exponent", false, 1021, SaleFields("1", "1", "1e2", ""), "11", nullptr},
      {"sale, sign", false, 1021, SaleFields("1", "1", "+3,80", ""), "11", nullptr},
      {"sale, comma alone", false, 1021, SaleFields("1", "1", "3,", ""), "11", nullptr},
      {"sale, no integer digit", false, 1021, SaleFields("1", "1", ",50", ""), "11", nullptr},
      {"quantity", false, 1021, SaleFields("1", "1", "2,00", "1,5"), "0", "3,00"},
      {"quantity, thousandths", false, 1021, SaleFields("1", "1", "1,00", "0,125"), "0", "0,13"},
      {"quantity, ten-thousandths", false, 1021, SaleFields("1", "1", "1,00", "1,0005"), "11", nullptr},
      {"quantity, grouping mark", false, 1021, SaleFields("1", "1", "1,00", "1.000"), "11", nullptr},
      {"discount", true, 1025, {"1", "0", "", "0,50"}, "0", "9,50"},
      {"discount, half a cent", true, 1025, {"1", "0", "", "0,495"}, "11", nullptr},
      {"discount, percent", true, 1025, {"3", "0", "", "12,5"}, "0", "8,75"},
      {"discount, percent in thousandths", true, 1025, {"3", "0", "", "10,555"}, "11", nullptr},
      {"surcharge, grouping mark", true, 1025, {"2", "0", "", "1.000"}, "11", nullptr},
      {"payment, half a cent", true, 1030, {"1", "1", "", "1,005"}, "11", nullptr},
      {"payment, part", true, 1030, {"1", "1", "", "4,00"}, "0", "6,00"},
  };
  // Each case builds its own engine, so one refused or booked amount never affects the next
  // subtotal.
  for (const auto& c : cases) {
    RegisterEngine engine(testing::DefaultImage(), {}, clock_);
    if (c.sale_first) {
      ASSERT_EQ(AppOn(engine, 1021, SaleFields("1", "1", "10,00", ""))[0], "0");
    }
    EXPECT_EQ(AppOn(engine, c.command, c.fields)[0], c.code) << c.what;
    if (c.subtotal) {
      EXPECT_EQ(At(AppOn(engine, 1028), 1), c.subtotal) << c.what;
    }
  }
}

TEST_F(EngineTest, TotaliserPresetsHoldExactAmounts) {
  struct Case {
    const char* value;
    const char* code;
    const char* read_back;  // after a write that was accepted
  } cases[] = {
      {"12,34", "0", "12,34"},      {"12", "0", "12,00"},         {"0,5", "0", "0,50"},
      {"9999999,99", "0", "9999999,99"},  // nine digits, as the check answers
      {"1,234", "16", nullptr},     {"-5,00", "16", nullptr},     {"1.000,00", "16", nullptr},
      {"10000000,00", "16", nullptr}, {"", "16", nullptr},         {"abc", "16", nullptr},
  };
  // Sub-command 9 describes totaliser 2: it is answered with 2 and 9, the nine digits the check
  // allows.
  EXPECT_EQ(App(1090, {"9", "2"}), (std::vector<std::string>{"0", "9", "2", "2", "9"}));
  // Sub-command 7 writes totaliser 2 and 8 reads it back. A refused write must leave it at 500,00,
  // and each iteration writes 500,00 again so the next case starts from that known value.
  for (const auto& c : cases) {
    EXPECT_EQ(AppCode(1090, {"7", "2", c.value}), c.code) << c.value;
    EXPECT_EQ(At(App(1090, {"8", "2"}), 3), c.read_back ? c.read_back : "500,00") << c.value;
    ASSERT_EQ(AppCode(1090, {"7", "2", "500,00"}), "0");
  }
}

// A price written as "2,4" reads back as "2,40"; each refused price answers 7 and leaves the
// stored price untouched.
TEST_F(EngineTest, RecordPricesAreExact) {
  auto write = [&](const std::string& price) {
    return KitCode(Op::kDbRequest, {Int(1), Int(3220), Int(12), Text("NUOVO"), Text(price)});
  };
  auto price = [&] { return kit::AsText(Kit(Op::kDbRequest, {Int(1), Int(3213), Int(1), Int(12), Int(1), Int(0)}), 2); };
  EXPECT_EQ(write("2,4"), 0);
  EXPECT_EQ(price(), "2,40");
  for (const char* bad : {"3,805", "1.000,00", "2.40", "-1,00", "1e3"}) {
    EXPECT_EQ(write(bad), 7) << bad;
    EXPECT_EQ(price(), "2,40") << bad << " left the record alone";
  }
}

// Subtotal discounts and surcharges are spread over the VAT rates of the receipt's lines, in
// proportion to what each rate sold, the remaining cents to the rate that sold most; so the VAT
// totals of a receipt add up to its total.
TEST_F(EngineTest, VatTotalsIncludeTheReceiptsDiscountsAndSurcharges) {
  struct Step {
    int command;
    std::vector<std::string> fields;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::int64_t total;                          // cents
    std::map<int, std::int64_t> vat;             // cents added to each rate
    void (*setup)(RegisterImage&) = nullptr;
  } cases[] = {
      {"sales, a void, an amount and a percent discount",
       {{1021, SaleFields("1", "3", "", "2")},                    // 7,60 at rate 2
        {1021, SaleFields("2", "2", "", "")},                     // 1,80 at rate 4
        {1021, SaleFields("3", "8001234567890", "", "3")},        // 1,35 at rate 1
        {1022, SaleFields("1", "3", "", "")},                     // -3,80 at rate 2
        {1025, {"1", "0", "", "1,00"}},
        {1025, {"3", "0", "", "10"}}},                            // 10 % of 5,95: 0,60
       535, {{1, 104}, {2, 292}, {4, 139}}},
      {"a percent surcharge",
       {{1021, SaleFields("1", "2", "10,00", "")}, {1021, SaleFields("1", "1", "5,00", "")}, {1025, {"4", "0", "", "10"}}},
       1650, {{1, 1100}, {2, 550}}},
      {"a discount given and taken back",
       {{1021, SaleFields("1", "2", "10,00", "")}, {1025, {"1", "0", "", "2,00"}}, {1026, {"1", "0", "", "2,00"}}},
       1000, {{1, 1000}}},
      {"equal shares: the odd cent goes to the first rate",
       {{1021, SaleFields("1", "2", "1,00", "")}, {1021, SaleFields("1", "1", "1,00", "")}, {1025, {"1", "0", "", "0,01"}}},
       199, {{1, 99}, {2, 100}}},
      {"a return: only the rates that sold take the discount",
       {{1021, SaleFields("1", "2", "10,00", "")}, {1023, SaleFields("1", "1", "4,00", "")}, {1025, {"1", "0", "", "1,00"}}},
       500, {{1, 900}, {2, -400}}},
      {"a line without a rate takes its share out of the VAT totals",
       {{1021, SaleFields("1", "5", "2,00", "")}, {1021, SaleFields("1", "2", "2,00", "")}, {1025, {"1", "0", "", "1,00"}}},
       300, {{1, 150}},
       [](RegisterImage& img) { img.departments.records.at(5).vat_code = 0; }},
  };
  // The engine gets its own copy of image, so image stays the before state that the totals and VAT
  // rates are compared with.
  for (const auto& c : cases) {
    RegisterImage image = testing::DefaultImage();
    if (c.setup) c.setup(image);
    RegisterEngine engine(image, {}, clock_);
    for (const auto& step : c.steps) ASSERT_EQ(AppOn(engine, step.command, step.fields)[0], "0") << c.what << ", " << step.command;
    ASSERT_EQ(At(AppOn(engine, 1028), 1), AmountText(c.total)) << c.what;
    ASSERT_EQ(AppOn(engine, 1030, {"1", "1", "", ""})[0], "0") << c.what;
    EXPECT_EQ(engine.image().counters.grand_total - image.counters.grand_total, c.total) << c.what;
    EXPECT_EQ(engine.image().counters.daily_collected - image.counters.daily_collected, c.total) << c.what;
    std::map<int, std::int64_t> vat;
    for (const auto& [n, rate] : engine.image().vat_rates.records)
      if (rate.total != image.vat_rates.records.at(n).total) vat[n] = rate.total - image.vat_rates.records.at(n).total;
    EXPECT_EQ(vat, c.vat) << c.what;
  }
}

// The engine's state after any receipt can be saved and loaded again: totals taken below zero
// by returns are values the image holds.
TEST_F(EngineTest, TheStateAfterAReturnSavesAndLoads) {
  ASSERT_EQ(AppCode(1021, SaleFields("1", "2", "10,00", "")), "0");
  ASSERT_EQ(AppCode(1023, SaleFields("1", "6", "99,00", "0,5")), "0");  // department 6 sold nothing yet
  ASSERT_EQ(AppCode(1030, {"1", "1", "", ""}), "10") << "nothing due";
  ASSERT_EQ(AppCode(1021, SaleFields("1", "2", "50,00", "")), "0");
  ASSERT_EQ(AppCode(1030, {"1", "1", "", ""}), "0");
  EXPECT_EQ(engine_.image().departments.records.at(6).totals.amount, -4950);
  std::string error;
  // Saving the image to JSON and parsing it back must give an image that saves to the same JSON.
  auto back = ParseImage(ImageToJson(engine_.image()), "saved.json", &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(ImageToJson(*back), ImageToJson(engine_.image()));
}

}  // namespace
}  // namespace zuv::emulator
