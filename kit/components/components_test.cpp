// TallexCtl, LedrinCtl and StovanCtl over a device object on an emulated register: attaching,
// each operation's result and data, journal events on the object's thread, and the codes a
// silent register, a lost line and a closed port give.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/com_error.h"
#include "kit/components/ledrin_ctl.h"
#include "kit/components/portak_dev.h"
#include "kit/components/stovan_ctl.h"
#include "kit/components/tallex_ctl.h"
#include "kit/components/testing/loop_wait.h"
#include "kit/components/testing/test_register.h"

namespace zuv::kit {
namespace {

using testing::RunLoopUntil;
using testing::TestRegister;

// An event sink that records each journal line and each end event together with the thread that
// ran it. When abort_after is set, it calls JournalAbort from inside the handler once that many
// lines have arrived, so a test can cut a transfer mid-delivery; tallex must point at the
// component whenever abort_after is set.
class Journal final : public TallexEvents {
 public:
  void DataFromEJ(const std::string& line) override {
    lines.push_back(line);
    // The thread ids let the tests check that every handler ran on the thread that runs the loop.
    threads.push_back(std::this_thread::get_id());
    // An abort_after of 0 never aborts. lines grows by one per call, so the size matches a nonzero
    // abort_after exactly once.
    if (abort_after && lines.size() == abort_after)
      zuv::IgnoreError(tallex->JournalAbort(), "the transfer ends on this side whatever the register says");
  }
  void EndDataFromEJ() override {
    ++ends;
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> lines;
  std::vector<std::thread::id> threads;
  int ends = 0;
  std::size_t abort_after = 0;
  TallexCtl* tallex = nullptr;
};

// Each test gets its own system message loop. Device objects made by Open deliver their events
// through it, so handlers run only while the test runs the loop.
class ComponentsTest : public ::testing::Test {
 protected:
  ComponentsTest() : loop_(platform::NewSystemMessageLoop()) {}

  // Marks the port open, since a closed port makes every open return kCodePortClosed, as
  // ComponentsWorkOnlyWhileAttached checks.
  std::shared_ptr<PortakDev> Open(TestRegister& reg, LinkTiming timing = LinkTiming{}) {
    auto dev = std::make_shared<PortakDev>(*loop_, reg.Opener(0, timing));
    dev->SetPortOpen(true);
    return dev;
  }

  std::unique_ptr<platform::MessageLoop> loop_;
};

// Used as both the first and the last date of the journal selections below.
const JournalDate kMarch4{2024, 3, 4};

TEST_F(ComponentsTest, FiscalMemoryReadsAndZReport) {
  TestRegister reg;
  auto dev = Open(reg);
  TallexCtl tallex;
  ASSERT_EQ(WireCode(tallex.FiscalOpen(dev)), 0);
  EXPECT_EQ(tallex.SerialNumber().value_or(""), "99QTN012");

  std::string value = "before";
  EXPECT_EQ(WireCode(tallex.ReadFiscalCounter(20, value)), 0);
  EXPECT_EQ(value, "187,40");
  EXPECT_EQ(WireCode(tallex.ReadFiscalCounter(40, value)), 0);
  EXPECT_EQ(value, "127");
  // Counter 99 is refused with code 12, and the output argument is not written on a refusal.
  EXPECT_EQ(WireCode(tallex.ReadFiscalCounter(99, value)), 12);
  EXPECT_EQ(value, "127");  // left as it was

  std::string text;
  EXPECT_EQ(WireCode(tallex.JournalStatus(text)), 0);
  EXPECT_EQ(text, "DGFE 00003 DOC");

  // Counter 40 read 127 above; the two-step closure that follows takes it to the 128 closures
  // checked below.
  EXPECT_EQ(WireCode(tallex.FiscalClosureEnd()), 10);  // the second step alone is refused
  EXPECT_EQ(WireCode(tallex.FiscalClosure()), 0);
  EXPECT_EQ(WireCode(tallex.FiscalClosureEnd()), 0);
  EXPECT_EQ(reg.emulator().Snapshot().counters.closures, 128);
  tallex.FiscalClose();
}

// Before any open, after a close, and for a null device object, every call gives kCodeNotAttached
// without reaching the register.
TEST_F(ComponentsTest, ComponentsWorkOnlyWhileAttached) {
  TestRegister reg;
  auto dev = Open(reg);
  TallexCtl tallex;
  LedrinCtl ledrin;
  StovanCtl stovan;
  std::string value;
  EXPECT_EQ(WireCode(tallex.ReadFiscalCounter(20, value)), kCodeNotAttached);
  EXPECT_EQ(WireCode(tallex.SerialNumber().status()), kCodeNotAttached);
  EXPECT_EQ(WireCode(ledrin.DbClearDepartmentTotals(2)), kCodeNotAttached);
  EXPECT_EQ(WireCode(ledrin.DepartmentTableInfo().status()), kCodeNotAttached);
  EXPECT_EQ(WireCode(stovan.DisplayText("X", 1)), kCodeNotAttached);

  ASSERT_EQ(WireCode(tallex.FiscalOpen(dev)), 0);
  tallex.FiscalClose();
  tallex.FiscalClose();  // closing twice is harmless
  EXPECT_EQ(WireCode(tallex.ReadFiscalCounter(20, value)), kCodeNotAttached);
  // A null device object is caught in Attach before any request is sent.
  EXPECT_EQ(WireCode(tallex.FiscalOpen(nullptr)), kCodeNotAttached);

  // With the port closed, each component's open fails with kCodePortClosed.
  dev->SetPortOpen(false);
  EXPECT_EQ(WireCode(tallex.FiscalOpen(dev)), kCodePortClosed);
  EXPECT_EQ(WireCode(ledrin.DbOpen(dev)), kCodePortClosed);
  EXPECT_EQ(WireCode(stovan.DisplayOpen(dev)), kCodePortClosed);
}

// The register's own refusal code, 20, reaches each open unchanged. The component stays detached,
// so the next request gives kCodeNotAttached and is never sent.
TEST_F(ComponentsTest, ARefusedAttachLeavesTheComponentDetached) {
  emulator::ServerOptions refuse;
  refuse.engine.refuse_attach = true;
  TestRegister reg(testing::DefaultImage(), refuse);
  auto dev = Open(reg);
  TallexCtl tallex;
  LedrinCtl ledrin;
  StovanCtl stovan;
  EXPECT_EQ(WireCode(tallex.FiscalOpen(dev)), 20);
  EXPECT_EQ(WireCode(ledrin.DbOpen(dev)), 20);
  EXPECT_EQ(WireCode(stovan.DisplayOpen(dev)), 20);
  std::string value;
  EXPECT_EQ(WireCode(tallex.ReadFiscalCounter(20, value)), kCodeNotAttached);
}

// After two exchanges, the connect and tallex's attach, the register goes silent or hangs up.
// FiscalOpen therefore succeeds, and every later call, the other components' opens included, fails
// with the case's code.
TEST_F(ComponentsTest, SilenceAndALostLineReachEveryComponentAsCodes) {
  struct Case {
    const char* name;
    emulator::ServerOptions options;
    std::int32_t code;
  };
  Case cases[2];
  cases[0] = {"silent register", {}, kCodeTimedOut};
  cases[0].options.silent_after = 2;  // connect and the first attach answered, then nothing
  cases[1] = {"register hangs up", {}, kCodeDisconnected};
  cases[1].options.disconnect_after = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRegister reg(testing::DefaultImage(), c.options);
    LinkTiming timing = testing::FastTiming();
    timing.max_tries = 2;  // every call here gives up: sooner
    auto dev = Open(reg, timing);
    TallexCtl tallex;
    ASSERT_EQ(WireCode(tallex.FiscalOpen(dev)), 0);
    LedrinCtl ledrin;
    EXPECT_EQ(WireCode(ledrin.DbOpen(dev)), c.code);
    StovanCtl stovan;
    EXPECT_EQ(WireCode(stovan.DisplayOpen(dev)), c.code);
    std::string value = "kept";
    EXPECT_EQ(WireCode(tallex.ReadFiscalCounter(20, value)), c.code);
    // A call that failed on the link leaves its output argument as it was.
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(WireCode(tallex.FiscalClosure()), c.code);
    EXPECT_EQ(WireCode(tallex.JournalRequest(kMarch4, 0, kMarch4, 9999, 1, 0, 9999)), c.code);
    const zuv::Status serial = tallex.SerialNumber().status();
    EXPECT_EQ(WireCode(serial), c.code);
    // The failing method's name travels in the status message.
    EXPECT_NE(serial.message().find("TallexCtl.SerialNumber"), std::string::npos) << serial.ToString();
    tallex.FiscalClose();
  }
}

TEST_F(ComponentsTest, JournalLinesArriveAsEventsOnTheLoopThreadInOrder) {
  emulator::ServerOptions small_chunks;
  // A chunk of 60 makes one document take several pulls, so a line order kept across pulls is
  // tested too.
  small_chunks.engine.journal_chunk = 60;  // several pulls for one document
  TestRegister reg(testing::DefaultImage(), small_chunks);
  auto dev = Open(reg);
  TallexCtl tallex;
  Journal journal;
  tallex.SetEventSink(&journal);
  ASSERT_EQ(WireCode(tallex.FiscalOpen(dev)), 0);

  // The expected lines show the selection. Pass 1 gives the fiscal and invoice documents, pass 2
  // every other kind, each in journal order.
  for (std::int16_t pass : {1, 2}) {
    SCOPED_TRACE(pass);
    // The sink is reset so that each pass counts only its own lines and end.
    journal = Journal{};
    ASSERT_EQ(WireCode(tallex.JournalRequest(kMarch4, 0, kMarch4, 9999, pass, 0, 9999)), 0);
    EXPECT_TRUE(journal.lines.empty());  // nothing runs before the thread processes its messages
    ASSERT_TRUE(RunLoopUntil(*loop_, [&] { return journal.ends > 0; }));
    // Running what is still queued after the end event arrived makes a second end event show up in
    // the count below.
    loop_->ProcessPending();
    EXPECT_EQ(journal.ends, 1);
    for (auto id : journal.threads) EXPECT_EQ(id, std::this_thread::get_id());
    std::vector<std::string> expected;
    for (const auto& doc : reg.emulator().Snapshot().journal)
      if ((pass == 1) == (doc.kind == emulator::DocKind::kFiscal || doc.kind == emulator::DocKind::kInvoice))
        expected.insert(expected.end(), doc.lines.begin(), doc.lines.end());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(journal.lines, expected);
  }
}

// No document dates from 2000, so the transfer delivers no lines but still sends its end event.
TEST_F(ComponentsTest, AnEmptySelectionEndsWithTheEndEventAlone) {
  TestRegister reg;
  auto dev = Open(reg);
  TallexCtl tallex;
  Journal journal;
  tallex.SetEventSink(&journal);
  ASSERT_EQ(WireCode(tallex.FiscalOpen(dev)), 0);
  const JournalDate year_2000{2000, 1, 1};
  ASSERT_EQ(WireCode(tallex.JournalRequest(year_2000, 0, year_2000, 9999, 1, 0, 9999)), 0);
  ASSERT_TRUE(RunLoopUntil(*loop_, [&] { return journal.ends > 0; }));
  EXPECT_TRUE(journal.lines.empty());
  EXPECT_EQ(WireCode(tallex.JournalRequest({2024, 2, 30}, 0, kMarch4, 9999, 1, 0, 9999)), 1);  // no such date
}

TEST_F(ComponentsTest, AnAbortedTransferDeliversNothingMore) {
  emulator::ServerOptions small_chunks;
  small_chunks.engine.journal_chunk = 40;
  TestRegister reg(testing::DefaultImage(), small_chunks);
  auto dev = Open(reg);
  TallexCtl tallex;
  Journal journal;
  journal.tallex = &tallex;
  journal.abort_after = 3;  // the handler aborts inside a chunk's delivery
  tallex.SetEventSink(&journal);
  ASSERT_EQ(WireCode(tallex.FiscalOpen(dev)), 0);
  ASSERT_EQ(WireCode(tallex.JournalRequest(kMarch4, 0, kMarch4, 9999, 1, 0, 9999)), 0);
  // The third line's handler aborts the transfer before the fourth line can be delivered.
  ASSERT_TRUE(RunLoopUntil(*loop_, [&] { return journal.lines.size() >= 3; }));
  // Whatever was pulled before the abort is still queued on the loop; none of it runs.
  EXPECT_EQ(WireCode(dev->Ask(Op::kJournalStatus, {}).status()), 0);
  loop_->ProcessPending();
  // After the queue has run, there are still only the three lines and no end event: nothing pulled
  // before the abort was delivered.
  EXPECT_EQ(journal.lines.size(), 3u);
  EXPECT_EQ(journal.ends, 0);

  // A new transfer starts clean.
  journal.abort_after = 0;
  // abort_after is 0 now, so this transfer is cut only by the close below.
  ASSERT_EQ(WireCode(tallex.JournalRequest(kMarch4, 0, kMarch4, 9999, 2, 0, 9999)), 0);
  tallex.FiscalClose();  // ends it too
  EXPECT_EQ(WireCode(dev->Ask(Op::kJournalStatus, {}).status()), 0);
  loop_->ProcessPending();
  // FiscalClose ran before the loop, so the second transfer delivered no lines and no end.
  EXPECT_EQ(journal.lines.size(), 3u);
  EXPECT_EQ(journal.ends, 0);
}

TEST_F(ComponentsTest, DatabaseReadsByNumberFillTheRecords) {
  TestRegister reg;
  auto dev = Open(reg);
  LedrinCtl ledrin;
  ASSERT_EQ(WireCode(ledrin.DbOpen(dev)), 0);

  TableInfo departments = ledrin.DepartmentTableInfo().value_or({});
  // The default image has 40 department positions, 8 VAT rates, 5 payments and room for 1000
  // articles.
  EXPECT_EQ(departments.RecordCount, 40);
  EXPECT_GT(departments.RecordsInUse, 0);
  EXPECT_EQ(ledrin.VatTableInfo()->RecordCount, 8);
  EXPECT_EQ(ledrin.PaymentTableInfo()->RecordCount, 5);
  EXPECT_EQ(ledrin.ArticleTableInfo()->RecordCount, 1000);

  DbReadRequest read{3213, 1, 1, 1, 0};
  ASSERT_EQ(WireCode(ledrin.DbDepartmentRequest(read)), 0);
  EXPECT_EQ(ledrin.DepartmentRecord().Description, "ALIMENTARI");
  EXPECT_EQ(ledrin.DepartmentRecord().VatCode, "2");
  // Part 2 of the same record carries its totals.
  read.Part = 2;
  ASSERT_EQ(WireCode(ledrin.DbDepartmentRequest(read)), 0);
  EXPECT_EQ(ledrin.DepartmentRecord().Totals.Amount, "64,50");
  EXPECT_EQ(ledrin.DepartmentRecord().Totals.Quantity, "32,000");
  EXPECT_EQ(ledrin.DepartmentRecord().Description, "");  // the record of the last request only
  DbReadRequest missing{3213, 1, 40, 1, 0};
  // Position 40 is within the table but has no record, so the register refuses it with 12.
  EXPECT_EQ(WireCode(ledrin.DbDepartmentRequest(missing)), 12);
  EXPECT_EQ(ledrin.DepartmentRecord().Totals.Amount, "64,50");  // unchanged by a refusal

  DbReadRequest vat{3413, 1, 1, 1, 1};
  ASSERT_EQ(WireCode(ledrin.DbVatRequest(vat)), 0);
  EXPECT_EQ(ledrin.VatRecord().Description, "IVA 22%");
  EXPECT_EQ(ledrin.VatRecord().Value, "22,00");
  vat.Part = 2;
  ASSERT_EQ(WireCode(ledrin.DbVatRequest(vat)), 0);
  EXPECT_EQ(ledrin.VatRecord().Total, "120,40");

  DbReadRequest pay{3313, 1, 1, 1, 0};
  ASSERT_EQ(WireCode(ledrin.DbPaymentRequest(pay)), 0);
  EXPECT_EQ(ledrin.PaymentRecord().Description, "CONTANTI");
  pay.Part = 2;
  ASSERT_EQ(WireCode(ledrin.DbPaymentRequest(pay)), 0);
  EXPECT_EQ(ledrin.PaymentRecord().Count, "12");
  EXPECT_EQ(ledrin.PaymentRecord().Amount, "160,40");

  // Only the code is checked for the PLU read, part 2 with final word 2.
  DbReadRequest plu{3013, 1, 1, 2, 2};
  EXPECT_EQ(WireCode(ledrin.DbPluRequest(plu)), 0);
  ledrin.DbClose();
}

TEST_F(ComponentsTest, DatabaseWritesWalkAndClearing) {
  TestRegister reg;
  auto dev = Open(reg);
  LedrinCtl ledrin;
  ASSERT_EQ(WireCode(ledrin.DbOpen(dev)), 0);

  DepartmentWriteRequest dep;
  dep.FunctionCode = 3220;
  dep.Number = 40;
  dep.Description = "SURGELATI";
  dep.Price1 = "3,80";
  dep.Price2 = dep.Price3 = "0";
  dep.VatCode = "1";
  dep.Group = "2";
  dep.Fixed = "29";
  dep.Amount1 = dep.Amount2 = "0,00";
  // The write fills position 40, the empty position of the read test, and the read that follows
  // shows the new record.
  ASSERT_EQ(WireCode(ledrin.DbDepartmentRequest(dep)), 0);
  DbReadRequest read{3213, 1, 40, 1, 0};
  ASSERT_EQ(WireCode(ledrin.DbDepartmentRequest(read)), 0);
  EXPECT_EQ(ledrin.DepartmentRecord().Description, "SURGELATI");
  EXPECT_EQ(ledrin.DepartmentRecord().Price1, "3,80");
  dep.Number = 41;  // above the table size
  EXPECT_EQ(WireCode(ledrin.DbDepartmentRequest(dep)), 7);

  PluWriteRequest plu;
  plu.FunctionCode = 3020;
  plu.Number = 1;
  plu.Description = "PANE";
  plu.Price1 = "2,10";
  ASSERT_EQ(WireCode(ledrin.DbPluRequest(plu)), 0);

  ArticleRequest add;
  add.FunctionCode = 3112;
  add.Word = 1;
  add.Key = "8001234567890";
  add.Description = "ACQUA";
  EXPECT_EQ(WireCode(ledrin.DbArticleRequest(add)), 54);  // exists: the caller retries as a change
  // Code 3120 stores the same article as a change, which the register accepts.
  add.FunctionCode = 3120;
  EXPECT_EQ(WireCode(ledrin.DbArticleRequest(add)), 0);

  ArticleRequest first;
  first.FunctionCode = 3113;
  first.Word = 1;
  first.Key = std::string(13, ' ');
  first.FinalWord1 = first.FinalWord2 = 2;
  // The walk is started by a key of 13 spaces; each 3113 request with key "0" then gives the next
  // article.
  ASSERT_EQ(WireCode(ledrin.DbArticleRequest(first)), 0);
  ArticleRequest next;
  next.FunctionCode = 3113;
  next.Key = "0";
  ASSERT_EQ(WireCode(ledrin.DbArticleRequest(next)), 0);
  // ArticleText joins the description and the barcode with a semicolon.
  EXPECT_EQ(ledrin.ArticleText(), "ACQUA;8001234567890");
  EXPECT_EQ(ledrin.ArticleRecord().Barcode, "8001234567890");
  EXPECT_EQ(ledrin.ArticleRecord().Totals.Amount, "10,80");
  EXPECT_EQ(ledrin.ArticleRecord().Totals.Quantity, "24,000");

  EXPECT_EQ(WireCode(ledrin.DbClearDepartmentTotals(2)), 0);
  EXPECT_EQ(WireCode(ledrin.DbClearPluTotals(2)), 0);
  EXPECT_EQ(WireCode(ledrin.DbClearArticleTotals(2)), 0);
  // Clearing with 1 is refused with 2, while 2 was accepted for all three tables.
  EXPECT_EQ(WireCode(ledrin.DbClearDepartmentTotals(1)), 2);
  auto image = reg.emulator().Snapshot();
  EXPECT_EQ(image.departments.records.at(1).totals.amount, 0);

  TableInfo articles = ledrin.ArticleTableInfo().value_or({});
  // DbArticleRequest2, given the article table's info, empties the table: afterwards no record is
  // in use and the walk ends at once.
  EXPECT_EQ(WireCode(ledrin.DbArticleRequest2(articles)), 0);
  EXPECT_EQ(ledrin.ArticleTableInfo()->RecordsInUse, 0);
  ASSERT_EQ(WireCode(ledrin.DbArticleRequest(first)), 0);
  EXPECT_EQ(WireCode(ledrin.DbArticleRequest(next)), 12);  // end of an empty table
}

TEST_F(ComponentsTest, DisplayShowsBothRows) {
  TestRegister reg;
  auto dev = Open(reg);
  StovanCtl stovan;
  ASSERT_EQ(WireCode(stovan.DisplayOpen(dev)), 0);
  EXPECT_EQ(WireCode(stovan.DisplayText("DOWNL. REPARTI  ", 1)), 0);
  // Each row keeps its first 16 characters: "Ricevuti:   0020" is 9 letters and a colon, 3 spaces
  // and 4 digits, and the rest of the text is dropped.
  EXPECT_EQ(WireCode(stovan.DisplayText("Ricevuti:   0020 and more", 2)), 0);
  // The display has two rows; row 3 is refused with 1.
  EXPECT_EQ(WireCode(stovan.DisplayText("X", 3)), 1);
  stovan.DisplayClose();
  auto display = reg.emulator().Snapshot().display;
  EXPECT_EQ(display[0], "DOWNL. REPARTI  ");
  EXPECT_EQ(display[1], "Ricevuti:   0020");
}

// The integers hosts see are the ones they always saw: each kit code stands for one Status and
// comes back from it unchanged.
TEST(KitCodes, EveryCodeIsAStatusAndBackTheSame) {
  // Each register code maps to a status code, and WireCode must give back the exact integer.
  struct Case {
    std::int32_t code;
    zuv::StatusCode status;
  } cases[] = {
      {0, zuv::StatusCode::kOk},
      {12, zuv::StatusCode::kRefused},
      {999, zuv::StatusCode::kRefused},
      {kCodeTimedOut, zuv::StatusCode::kTimedOut},
      {kCodeDisconnected, zuv::StatusCode::kDisconnected},
      {kCodeBadAnswer, zuv::StatusCode::kBadAnswer},
      {kCodeNotSent, zuv::StatusCode::kNotSent},
      {kCodeTooLong, zuv::StatusCode::kNotSent},
      {kCodePortClosed, zuv::StatusCode::kPortClosed},
      {kCodeNotAttached, zuv::StatusCode::kNotAttached},
      {-2001, zuv::StatusCode::kBadAnswer},  // a code of the caller's own travels unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const zuv::Status status = StatusOfCode(c.code, "request 7");
    EXPECT_EQ(status.code(), c.status);
    EXPECT_EQ(WireCode(status), c.code);
    if (c.code != 0) {
      EXPECT_NE(status.message().find("request 7"), std::string::npos) << status.ToString();
    }
  }
  // A status made directly from kUnresolved, with no kit code behind it, is reported as
  // kCodeNotSent.
  EXPECT_EQ(WireCode(zuv::Status(zuv::StatusCode::kUnresolved, "earlier request")), kCodeNotSent);
  // A refusal keeps the register's number, here 54, as its wire code.
  EXPECT_EQ(WireCode(zuv::Status::Refused(54, "article")), 54);
}

}  // namespace
}  // namespace zuv::kit
