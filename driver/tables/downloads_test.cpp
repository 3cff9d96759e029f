// The downloads and the plain reads against the emulated register: file contents, display
// texts, totals clearing, and the failures that must leave the totals on the register.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/device/connection.h"
#include "driver/tables/testing/table_fixture.h"
#include "driver/tables/tables.h"
#include "platform/fake/fault_sweep.h"

namespace zuv::driver::device {
namespace {

using namespace tables;  // the procedures under test

constexpr const char* kDepHeader = "DataCode|DataDescription|Description|Quantity|Sold|Index\r\n";

emulator::Department Dep(const std::string& description, std::int64_t milli, std::int64_t cents) {
  emulator::Department d;
  d.description = description;
  d.totals = {milli, cents};
  return d;
}

emulator::Article Art(const std::string& barcode, const std::string& description, std::int64_t milli,
                      std::int64_t cents) {
  emulator::Article a;
  a.barcode = barcode;
  a.description = description;
  a.totals = {milli, cents};
  return a;
}

class DownloadTest : public testing::TableFixture {};

TEST_F(DownloadTest, DepartmentsFileDisplayAndClearedTotals) {
  image_.departments.size = 4;
  image_.departments.records[1] = Dep("FRUTTA", 0, 0);
  image_.departments.records[3] = Dep("SURGELATI", 12000, 4560);
  Start();
  ASSERT_TRUE(ReadDepartmentsData(ctx(), "dep.txt", false));
  EXPECT_EQ(File("dep.txt"), std::string(kDepHeader) +
                                 "41|TOT. REPARTO N.1|FRUTTA|0,000|0,00|1\r\n"
                                 "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3\r\n");
  emulator::RegisterImage img = Image();
  EXPECT_EQ(img.departments.records[3].totals.amount, 0);
  EXPECT_EQ(img.departments.records[3].totals.quantity, 0);
  EXPECT_EQ(img.display[0], "DOWNL. REPART.OK");
  EXPECT_EQ(img.display[1], "TOTALE RX:  0004");
}

TEST_F(DownloadTest, PluFileUsesItsOwnConstants) {
  image_.plus.size = 2;
  emulator::Plu p;
  p.description = "PANE";
  p.totals = {2500, 300};
  image_.plus.records[2] = p;
  image_.departments.size = 1;
  image_.departments.records[1] = Dep("X", 1000, 100);
  Start();
  ASSERT_TRUE(ReadPluData(ctx(), "plu.txt", false));
  EXPECT_EQ(File("plu.txt"), std::string(kDepHeader) + "43|TOT. PLU_INT N.2|PANE|2,500|3,00|2\r\n");
  emulator::RegisterImage img = Image();
  EXPECT_EQ(img.plus.records[2].totals.amount, 0);
  EXPECT_EQ(img.departments.records[1].totals.amount, 100);  // only the downloaded table is cleared
  EXPECT_EQ(img.display[0], "DOWNL. PLUINT OK");
  EXPECT_EQ(img.display[1], "TOTALE RX:  0002");
}

TEST_F(DownloadTest, EmptyTableWritesTheHeaderAndReadsTrue) {
  Start();
  ASSERT_TRUE(ReadDepartmentsData(ctx(), "dep.txt", false));
  EXPECT_EQ(File("dep.txt"), std::string(kDepHeader));
  EXPECT_EQ(Image().display[1], "TOTALE RX:  0000");
}

TEST_F(DownloadTest, AppendPutsTheNewHeaderBelowTheOldContent) {
  image_.departments.size = 1;
  image_.departments.records[1] = Dep("A", 1000, 100);
  Start();
  host_.files.contents["dep.txt"] = "old\r\n";
  ASSERT_TRUE(ReadDepartmentsData(ctx(), "dep.txt", true));
  EXPECT_EQ(File("dep.txt"), std::string("old\r\n") + kDepHeader + "41|TOT. REPARTO N.1|A|1,000|1,00|1\r\n");
  host_.files.contents["dep.txt"] = "old\r\n";
  ASSERT_TRUE(ReadDepartmentsData(ctx(), "dep.txt", false));
  EXPECT_EQ(File("dep.txt"), std::string(kDepHeader) + "41|TOT. REPARTO N.1|A|0,000|0,00|1\r\n");
}

TEST_F(DownloadTest, UnreadableParts) {
  image_.departments.size = 3;
  image_.departments.records[1] = Dep("UNO", 1000, 100);
  image_.departments.records[2] = Dep("DUE", 2000, 200);
  image_.departments.records[3] = Dep("TRE", 3000, 300);
  emulator::ServerOptions o;
  // Record 2 without its totals: no line, still counted. Record 3 without its description: its
  // line carries an empty description, never record 1's.
  o.engine.table_faults.unreadable = {{1, 2, 2}, {1, 3, 1}};
  Start(o);
  ASSERT_TRUE(ReadDepartmentsData(ctx(), "dep.txt", false));
  EXPECT_EQ(File("dep.txt"), std::string(kDepHeader) +
                                 "41|TOT. REPARTO N.1|UNO|1,000|1,00|1\r\n"
                                 "41|TOT. REPARTO N.3||3,000|3,00|3\r\n");
  EXPECT_EQ(Image().display[1], "TOTALE RX:  0003");
}

TEST_F(DownloadTest, FortyRecordsShowTheirProgress) {
  image_.departments.size = 40;
  image_.articles.size = 100;
  for (int i = 0; i < 40; ++i) image_.articles.records.push_back(Art(std::to_string(100 + i), "A", 0, 0));
  auto shown = std::make_shared<std::vector<std::string>>();
  emulator::ServerOptions o;
  o.engine.table_faults.on_display = [shown](int row, const std::string& text) {
    shown->push_back(std::to_string(row) + ":" + text);
  };
  Start(o);
  ASSERT_TRUE(ReadDepartmentsData(ctx(), "dep.txt", false));
  EXPECT_EQ(*shown, (std::vector<std::string>{"1:DOWNL. REPARTI  ", "2:... IN CORSO ...", "2:Ricevuti:   0020",
                                              "2:Ricevuti:   0040", "1:DOWNL. REPART.OK", "2:TOTALE RX:  0040"}));
  shown->clear();
  ASSERT_TRUE(ExecuteDownloadArticlesFileFromEcr(ctx(), "", false));
  EXPECT_EQ(*shown, (std::vector<std::string>{"1:DOWNL. ARTICOLI ", "2:... IN CORSO ...", "2:Ricevuti:  00020",
                                              "2:Ricevuti:  00040", "1:DOWNL. ARTIC. OK", "2:TOTALE RX:  0040"}));
  shown->clear();
  std::string in;
  for (int i = 0; i < 40; ++i) in += std::to_string(500 + i) + "|1|B|0|1,00|0\r\n";
  host_.files.contents["a.txt"] = in;
  ASSERT_TRUE(ExecuteTransmitArticlesFileToEcr(ctx(), "a.txt", "", false));
  EXPECT_EQ(*shown, (std::vector<std::string>{"1:UPLOAD ARTICOLI ", "2:... IN CORSO ...", "2:Trasmessi:  0020",
                                              "2:Trasmessi:  0040", "1:UPLOAD ARTIC. OK", "2:TOTALE TX: 00040"}));
}

TEST_F(DownloadTest, RegisterNotReachableTouchesNoFile) {
  image_.departments.size = 1;
  emulator::ServerOptions o;
  o.engine.refuse_attach = true;
  Start(o);
  host_.files.contents["dep.txt"] = "keep\r\n";
  EXPECT_FALSE(ReadDepartmentsData(ctx(), "dep.txt", false));
  EXPECT_FALSE(ExecuteDownloadArticlesFileFromEcr(ctx(), "1", false));
  EXPECT_FALSE(ReadVATData(ctx(), "iva.txt", false));
  EXPECT_EQ(File("dep.txt"), "keep\r\n");
  EXPECT_FALSE(File("art.txt"));
  EXPECT_FALSE(File("iva.txt"));
  EXPECT_EQ(Image().display[0], "");
}

TEST_F(DownloadTest, NoPortAtAll) {
  StartFailing();
  EXPECT_FALSE(ReadDepartmentsData(ctx(), "dep.txt", false));
  EXPECT_FALSE(File("dep.txt"));
}

// A download whose file cannot be opened keeps the totals on the register (a failure part-way
// through the file: NoFileFailureClearsTotalsWithoutTheirFile).
TEST_F(DownloadTest, AFileThatCannotBeOpenedKeepsTheTotals) {
  image_.departments.size = 3;
  image_.departments.records[2] = Dep("DUE", 2000, 200);
  image_.articles.records = {Art("8001234567890", "LATTE", 1000, 150)};
  Start();
  host_.files.unwritable = {"dep.txt", "art.txt"};
  EXPECT_FALSE(ReadDepartmentsData(ctx(), "dep.txt", false));
  EXPECT_FALSE(ExecuteDownloadArticlesFileFromEcr(ctx(), "", false));
  emulator::RegisterImage img = Image();
  EXPECT_EQ(img.departments.records[2].totals.amount, 200);
  EXPECT_EQ(img.articles.records[0].totals.amount, 150);
}

// A line that drops again and again during a download, and that the device object heals each
// time: the download reads true with the very file of a line without faults, each record once,
// and the totals cleared after it.
TEST_F(DownloadTest, AHealedLineGivesTheWholeFileOnce) {
  image_.departments.size = 30;
  for (int n = 1; n <= 30; ++n)
    image_.departments.records[n] = Dep(std::string(1, 'D').append(std::to_string(n)), 1000, 100);
  Start();
  ASSERT_TRUE(ReadDepartmentsData(ctx(), "reference.txt", false));
  const std::string reference = *File("reference.txt");
  host_.Unload();
  for (auto& [n, d] : image_.departments.records) d.totals = {1000, 100};

  emulator::ServerOptions o;
  // Record by record (no block reads): the frame counts below are those of single reads.
  o.engine.block_reads = false;
  o.disconnect_after = 7;  // every line: the connect and six requests
  Start(o);
  kit::Healing healing;
  healing.waits_ms = {0};
  host_.form().PortakDev1->SetHealing(healing);
  EXPECT_TRUE(ReadDepartmentsData(ctx(), "dep.txt", false));
  EXPECT_EQ(File("dep.txt"), reference);
  EXPECT_GT(reg_->openings().size(), 5u);
  EXPECT_EQ(Image().departments.records[30].totals.amount, 0);
}

// A register that hangs up part-way: the download is false and the totals stay on it.
TEST_F(DownloadTest, RegisterHangingUpPartWayKeepsTheTotals) {
  image_.departments.size = 30;
  for (int n = 1; n <= 30; ++n)
    image_.departments.records[n] = Dep(std::string(1, 'D').append(std::to_string(n)), 1000, 100);
  emulator::ServerOptions o;
  // Record by record (no block reads): the frame counts below are those of single reads.
  o.engine.block_reads = false;
  o.disconnect_after = 20;
  Start(o);
  EXPECT_FALSE(ReadDepartmentsData(ctx(), "dep.txt", false));
  emulator::RegisterImage img = Image();
  EXPECT_EQ(img.departments.records[1].totals.amount, 100);
  EXPECT_EQ(img.departments.records[30].totals.amount, 100);
  const std::string file = *File("dep.txt");
  EXPECT_NE(file.find("41|TOT. REPARTO N.1|D1|1,000|1,00|1\r\n"), std::string::npos);
  EXPECT_EQ(file.find("|30\r\n"), std::string::npos);
}

// A register that stops answering part-way: the download gives up after a few requests in a
// row go unanswered instead of asking every remaining record with a full wait each, and keeps
// the totals.
TEST_F(DownloadTest, SilentRegisterEndsTheDownloadSoon) {
  image_.departments.size = 40;
  for (int n = 1; n <= 40; ++n) image_.departments.records[n] = Dep("D", 1000, 100);
  emulator::ServerOptions o;
  // Record by record (no block reads): the frame counts below are those of single reads.
  o.engine.block_reads = false;
  o.silent_after = 20;
  Start(o, QuickGiveUp());
  EXPECT_FALSE(ReadDepartmentsData(ctx(), "dep.txt", false));
  // Of the 60 record requests left (120 frames with the link's repeat), only the few that
  // showed the register gone were sent.
  EXPECT_LT(reg_->emulator().stats().frames_received, 20u + 20u);
  EXPECT_EQ(Image().departments.records[1].totals.amount, 100);
}

// A register's texts may hold any byte. In a "|" file a "|" would move every later field and a
// line end would split the record: they are written as "/" and blanks.
TEST_F(DownloadTest, SeparatorsAndLineEndsInRegisterTextsAreReplaced) {
  image_.departments.size = 2;
  image_.departments.records[1] = Dep("ALIM|ENTARI", 1000, 100);
  image_.departments.records[2] = Dep("BEV\r\nANDE", 2000, 200);
  image_.plus.size = 1;
  emulator::Plu p;
  p.description = "PA|NE\n";
  image_.plus.records[1] = p;
  image_.articles.records = {Art("80|1\r2", "LATTE", 1000, 100)};
  image_.vat_rates.size = 1;
  image_.vat_rates.records[1] = {"IVA|22\r\n", 2200, 100};
  image_.payments.size = 1;
  emulator::Payment pay;
  pay.description = "CONT|ANTI";
  image_.payments.records[1] = pay;
  Start();
  ASSERT_TRUE(ReadDepartmentsData(ctx(), "dep.txt", false));
  EXPECT_EQ(File("dep.txt"), std::string(kDepHeader) +
                                 "41|TOT. REPARTO N.1|ALIM/ENTARI|1,000|1,00|1\r\n"
                                 "41|TOT. REPARTO N.2|BEV  ANDE|2,000|2,00|2\r\n");
  ASSERT_TRUE(ReadPluData(ctx(), "plu.txt", false));
  EXPECT_EQ(File("plu.txt"), std::string(kDepHeader) + "43|TOT. PLU_INT N.1|PA/NE |0,000|0,00|1\r\n");
  ASSERT_TRUE(ExecuteDownloadArticlesFileFromEcr(ctx(), "", false));
  EXPECT_EQ(File("art.txt"), "DataCode|DataDescription|Quantity|Sold|Barcode\r\n42|TOT. PLU_BCR |1,000|1,00|80/1 2\r\n");
  ASSERT_TRUE(ReadVATData(ctx(), "iva.txt", false));
  EXPECT_EQ(File("iva.txt"), "DataCode|DataDescription|Description|Value|Sold|Index\r\n40|TOT. IVA 1|IVA/22  |22,00|1,00|1\r\n");
  ASSERT_TRUE(ReadPaymentsData(ctx(), "pag.txt", false));
  EXPECT_NE(File("pag.txt")->find("\r\n20|TOT.PAG.N.1-1|CONT/ANTI|0|0,00|1|1\r\n"), std::string::npos);
}

// Two records with totals in each table the downloads clear.
void FillTotals(emulator::RegisterImage& img) {
  img.departments.size = 2;
  img.departments.records[1] = Dep("UNO", 1000, 100);
  img.departments.records[2] = Dep("DUE", 2000, 200);
  img.plus.size = 2;
  for (int n = 1; n <= 2; ++n) {
    emulator::Plu p;
    p.description = "PLU" + std::to_string(n);
    p.totals = {1000, 100 * n};
    img.plus.records[n] = p;
  }
  img.articles.records = {Art("8001234567890", "LATTE", 1000, 150), Art("2000012000007", "PANE", 2000, 250)};
}

std::int64_t DepartmentAmounts(const emulator::RegisterImage& img) {
  std::int64_t sum = 0;
  for (const auto& [n, d] : img.departments.records) sum += d.totals.amount;
  return sum;
}
std::int64_t PluAmounts(const emulator::RegisterImage& img) {
  std::int64_t sum = 0;
  for (const auto& [n, p] : img.plus.records) sum += p.totals.amount;
  return sum;
}
std::int64_t ArticleAmounts(const emulator::RegisterImage& img) {
  std::int64_t sum = 0;
  for (const auto& a : img.articles.records) sum += a.totals.amount;
  return sum;
}

// Every file failure of a download in turn, the close after good writes included: a download
// that reads true wrote its whole file and cleared its table's totals; one that reads false left
// every total on the register.
TEST_F(DownloadTest, NoFileFailureClearsTotalsWithoutTheirFile) {
  struct Case {
    const char* name;
    bool (*download)(const DriverContext&);
    const char* path;
    std::int64_t (*amounts)(const emulator::RegisterImage&);
  };
  const Case cases[] = {
      {"departments", [](const DriverContext& c) { return ReadDepartmentsData(c, "dep.txt", false); }, "dep.txt",
       DepartmentAmounts},
      {"PLUs", [](const DriverContext& c) { return ReadPluData(c, "plu.txt", false); }, "plu.txt", PluAmounts},
      {"articles", [](const DriverContext& c) { return ExecuteDownloadArticlesFileFromEcr(c, "", false); }, "art.txt",
       ArticleAmounts},
  };
  FillTotals(image_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t before = c.amounts(image_);
    host_.files = {};
    Start();
    ASSERT_TRUE(c.download(ctx()));
    const std::string whole = *File(c.path);
    host_.Unload();
    const int met = platform::SweepFileFaults(host_.files, [&](const platform::FileFault& fault) {
      SCOPED_TRACE(fault.Name());
      host_.files = {};
      Start();
      fault.Arm(host_.files);
      const bool ok = c.download(ctx());
      EXPECT_FALSE(ok && host_.files.injected > 0) << "a failure met, and still true";
      if (ok) {
        EXPECT_EQ(File(c.path), whole);
        EXPECT_EQ(c.amounts(Image()), 0);
      } else {
        EXPECT_EQ(c.amounts(Image()), before) << "totals cleared without their file";
      }
      host_.Unload();
    });
    EXPECT_GT(met, 3);
  }
}

// The plain reads under every file failure in turn: true only with the whole file.
TEST_F(DownloadTest, PlainReadsReadTrueOnlyWithTheWholeFile) {
  struct Case {
    const char* name;
    bool (*read)(const DriverContext&, const std::string&, bool);
  };
  const Case cases[] = {{"VAT", ReadVATData}, {"payments", ReadPaymentsData}};
  image_.vat_rates.size = 2;
  image_.vat_rates.records[1] = {"IVA 22", 2200, 12345};
  image_.payments.size = 1;
  image_.payments.records[1].description = "CONTANTI";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.files = {};
    Start();
    ASSERT_TRUE(c.read(ctx(), "out.txt", false));
    const std::string whole = *File("out.txt");
    host_.Unload();
    const int met = platform::SweepFileFaults(host_.files, [&](const platform::FileFault& fault) {
      SCOPED_TRACE(fault.Name());
      host_.files = {};
      Start();
      fault.Arm(host_.files);
      const bool ok = c.read(ctx(), "out.txt", false);
      EXPECT_FALSE(ok && host_.files.injected > 0) << "a failure met, and still true";
      if (ok) {
        EXPECT_EQ(File("out.txt"), whole);
      }
      host_.Unload();
    });
    EXPECT_GT(met, 3);
  }
}

// A register that stops answering part-way is not the end of its table: the article download
// reads false and keeps every total; the VAT and payment reads read false (a part whose request
// never arrived is no part the register skipped).
TEST_F(DownloadTest, ARegisterThatStopsAnsweringPartWayIsNoEndOfTheTable) {
  struct Case {
    const char* name;
    int disconnect_after;
    int silent_after;
  };
  const Case cases[] = {{"hangs up", 20, -1}, {"goes silent", 0, 20}};
  for (int i = 0; i < 40; ++i) image_.articles.records.push_back(Art(std::to_string(100 + i), "A", 1000, 100));
  image_.vat_rates.size = 20;
  for (int n = 1; n <= 20; ++n) image_.vat_rates.records[n] = {"IVA", 2200, 100};
  image_.payments.size = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    emulator::ServerOptions o;
    // Record by record (no block reads): the frame counts below are those of single reads.
    o.engine.block_reads = false;
    o.disconnect_after = c.disconnect_after;
    o.silent_after = c.silent_after;
    struct Procedure {
      const char* name;
      bool (*run)(const DriverContext&);
    };
    const Procedure procedures[] = {
        {"articles", [](const DriverContext& x) { return ExecuteDownloadArticlesFileFromEcr(x, "", false); }},
        {"VAT", [](const DriverContext& x) { return ReadVATData(x, "iva.txt", false); }},
        {"payments", [](const DriverContext& x) { return ReadPaymentsData(x, "pag.txt", false); }},
    };
    for (const Procedure& p : procedures) {
      SCOPED_TRACE(p.name);
      host_.files = {};
      Start(o, QuickGiveUp());
      EXPECT_FALSE(p.run(ctx()));
      EXPECT_EQ(ArticleAmounts(Image()), 40 * 100);
      host_.Unload();
    }
  }
}

// The line lost after the register moved its article walk on but before its answer arrived:
// the step is not repeated on the healed line (the register would skip an article). The
// download reads false and keeps every total; never true with an article missing.
TEST_F(DownloadTest, AnArticleWalkWhoseLineIsLostIsNotContinuedBlindly) {
  for (int i = 0; i < 10; ++i) image_.articles.records.push_back(Art(std::to_string(100 + i), "A", 1000, 100));
  Start();
  ASSERT_TRUE(ExecuteDownloadArticlesFileFromEcr(ctx(), "", false));
  const std::optional<std::string> reference = File("art.txt");
  host_.files.contents.erase("art.txt");
  host_.Unload();

  emulator::ServerOptions o;
  o.hang_up_after_op = static_cast<int>(kit::Op::kDbRequest);
  o.hang_up_after_op_skip = 4;  // the walk's start and three steps answered, the fourth lost
  Start(o);
  kit::Healing healing;
  healing.waits_ms = {0};
  host_.form().PortakDev1->SetHealing(healing);
  ASSERT_TRUE(OpenDevice(ctx(), 1));  // held open, as the launcher does
  if (ExecuteDownloadArticlesFileFromEcr(ctx(), "", false)) {
    EXPECT_EQ(File("art.txt"), reference);
  } else {
    EXPECT_EQ(ArticleAmounts(Image()), 10 * 100);
    // The caller learns that the line was lost, also when a later request of the procedure (a
    // display text) healed it.
    EXPECT_FALSE(IsPortOpen(ctx()));
    EXPECT_TRUE(OpenDevice(ctx(), 1));
    EXPECT_TRUE(ExecuteDownloadArticlesFileFromEcr(ctx(), "", false));
    EXPECT_EQ(File("art.txt"), reference);
  }
}

TEST_F(DownloadTest, ArticlesWalkTheTable) {
  image_.articles.records = {Art("8001234567890", "LATTE", 2000, 300), Art("2000012000007", "A;B", 0, 0)};
  Start();
  ASSERT_TRUE(ExecuteDownloadArticlesFileFromEcr(ctx(), "", false));
  EXPECT_EQ(File("art.txt"),
            "DataCode|DataDescription|Quantity|Sold|Barcode\r\n"
            "42|TOT. PLU_BCR |2,000|3,00|8001234567890\r\n"
            "42|TOT. PLU_BCR |0,000|0,00|2000012000007\r\n");
  emulator::RegisterImage img = Image();
  EXPECT_EQ(img.articles.records[0].totals.amount, 0);
  EXPECT_EQ(img.display[0], "DOWNL. ARTIC. OK");
  EXPECT_EQ(img.display[1], "TOTALE RX:  0002");
  // A second walk starts again at the first article.
  ASSERT_TRUE(ExecuteDownloadArticlesFileFromEcr(ctx(), "", true));
  EXPECT_EQ(Image().display[1], "TOTALE RX:  0002");
}

TEST_F(DownloadTest, ArticleWithoutBarcodeKeepsItsLine) {
  image_.articles.records = {Art("", "", 1000, 100)};  // the register's text is then ";"
  Start();
  ASSERT_TRUE(ExecuteDownloadArticlesFileFromEcr(ctx(), "", false));
  EXPECT_EQ(File("art.txt"), "DataCode|DataDescription|Quantity|Sold|Barcode\r\n42|TOT. PLU_BCR |1,000|1,00|\r\n");
}

TEST_F(DownloadTest, VatAndPayments) {
  image_.vat_rates.size = 2;
  image_.vat_rates.records[1] = {"IVA 22", 2200, 12345};
  image_.vat_rates.records[2] = {"ESENTE", 0, 0};
  image_.payments.size = 1;
  emulator::Payment pay;
  pay.description = "CONTANTI";
  pay.entries[4] = {"", 3, 4560};
  image_.payments.records[1] = pay;
  Start();
  ASSERT_TRUE(ReadVATData(ctx(), "iva.txt", false));
  EXPECT_EQ(File("iva.txt"),
            "DataCode|DataDescription|Description|Value|Sold|Index\r\n"
            "40|TOT. IVA 1|IVA 22|22,00|123,45|1\r\n"
            "40|TOT. IVA 2|ESENTE|0,00|0,00|2\r\n");
  ASSERT_TRUE(ReadPaymentsData(ctx(), "pag.txt", false));
  const std::string pag = *File("pag.txt");
  EXPECT_EQ(pag.substr(0, pag.find("\r\n")), "DataCode|DataDescription|Description|Value|Sold|Index|SubIndex");
  EXPECT_NE(pag.find("\r\n20|TOT.PAG.N.1-5|CONTANTI|3|45,60|1|5\r\n"), std::string::npos);
  EXPECT_NE(pag.find("\r\n20|TOT.PAG.N.1-8|CONTANTI|0|0,00|1|8\r\n"), std::string::npos);
  // Plain reads clear nothing.
  EXPECT_EQ(Image().vat_rates.records[1].total, 12345);
}

// A full disk at any write stops the VAT read there: false, and the file keeps what was written
// before it.
TEST_F(DownloadTest, VatReadStopsOnAFullDisk) {
  image_.vat_rates.size = 3;
  image_.vat_rates.records[1] = {"A", 400, 1};
  image_.vat_rates.records[2] = {"B", 1000, 2};
  image_.vat_rates.records[3] = {"C", 2200, 3};
  const std::string whole =
      "DataCode|DataDescription|Description|Value|Sold|Index\r\n40|TOT. IVA 1|A|4,00|0,01|1\r\n"
      "40|TOT. IVA 2|B|10,00|0,02|2\r\n40|TOT. IVA 3|C|22,00|0,03|3\r\n";
  Start();
  const int met = platform::SweepFileFaults(
      host_.files,
      [&](const platform::FileFault& fault) {
        SCOPED_TRACE(fault.Name());
        host_.files.contents.clear();
        fault.Arm(host_.files);
        const bool ok = ReadVATData(ctx(), "iva.txt", false);
        EXPECT_EQ(ok, host_.files.injected == 0);
        EXPECT_EQ(File("iva.txt"), ok ? whole : platform::WrittenBefore(whole, fault.after));
      },
      {platform::FileFault::kWrite});
  EXPECT_EQ(met, 8);  // the header and three lines, two writes each
}

TEST_F(DownloadTest, OperatorsAndAllDataDoNothing) {
  Start();
  EXPECT_FALSE(ReadOperatorsData(ctx(), "op.txt", false));
  EXPECT_FALSE(ReadAllData(ctx(), true, true, false));
  EXPECT_TRUE(host_.files.contents.empty());
}

}  // namespace
}  // namespace zuv::driver::device
