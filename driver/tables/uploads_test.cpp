// The uploads against the emulated register: what reaches its tables, the error file's lines,
// the 54/55 answers, the display, and the files that cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/tables/testing/table_fixture.h"
#include "driver/tables/tables.h"
#include "platform/fake/fault_sweep.h"

namespace zuv::driver::device {
namespace {

using namespace tables;  // the procedures under test

class UploadTest : public testing::TableFixture {
 protected:
  std::string Errors() const { return File("SRW_ERR.TXT").value_or(""); }
};

TEST_F(UploadTest, DepartmentsReachTheRegister) {
  image_.departments.size = 10;
  image_.vat_rates.size = 4;
  Start();
  host_.files.contents["rep.txt"] =
      "Department|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode|Group\r\n"
      "1|FRUTTA|1,50|2,00|3,00|2|1\r\n"
      "10|ULTIMO|0,10|\r\n"    // the table size: sent
      "11|OLTRE|0,10|\r\n"     // one above: logged with our code
      "0|ZERO|0,10|\r\n"       // no lower bound on our side: the register refuses it
      "\r\n"
      "x|NON NUMERO|1|2\r\n";
  ASSERT_TRUE(ExecuteTransmitGenericFileToEcr(ctx(), "REPARTI", "rep.txt"));
  emulator::RegisterImage img = Image();
  EXPECT_EQ(img.departments.records[1].description, "FRUTTA");
  EXPECT_EQ(img.departments.records[1].prices[2], 300);
  EXPECT_EQ(img.departments.records[1].vat_code, 2);
  EXPECT_EQ(img.departments.records[10].description, "ULTIMO");
  EXPECT_EQ(img.departments.records.count(11), 0u);
  EXPECT_EQ(Errors(), "11|OLTRE|0,10| --> Error n.-2001\r\n0|ZERO|0,10| --> Error n.7\r\n");
  EXPECT_EQ(img.display[0], "UPLOAD REPART.OK");
  EXPECT_EQ(img.display[1], "TOTALE TX:  0002");
}

TEST_F(UploadTest, PluRefusedWithCodeSevenIsLogged) {
  image_.plus.size = 5;
  Start();
  host_.files.contents["plu.txt"] = "3|PANE|1,20|1,30\r0|NO|1|2\r40000|NO|1|2";  // CR-only, no last line end
  host_.files.contents["SRW_ERR.TXT"] = "earlier\r\n";
  ASSERT_TRUE(ExecuteTransmitGenericFileToEcr(ctx(), "PLU", "plu.txt"));
  EXPECT_EQ(Image().plus.records[3].description, "PANE");
  EXPECT_EQ(Errors(), "earlier\r\n0|NO|1|2 --> Error n.7\r\n40000|NO|1|2 --> Error n.-2001\r\n");
  EXPECT_EQ(Image().display[0], "UPLOAD PLUINT OK");
}

TEST_F(UploadTest, UnknownTypeTouchesNothing) {
  Start();
  host_.files.contents["x.txt"] = "1|A|1|2\r\n";
  for (const char* type : {"IVA", "GENERICO", "reparti", "ARTICOLI", ""}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(ExecuteTransmitGenericFileToEcr(ctx(), type, "x.txt"));
  }
  EXPECT_EQ(Image().display[0], "");
  EXPECT_FALSE(File("SRW_ERR.TXT"));
}

TEST_F(UploadTest, ArticlesAddChangeAndTypeSeven) {
  image_.departments.size = 5;
  emulator::Article old;
  old.barcode = "8001234567890";
  old.description = "VECCHIO";
  image_.articles.records = {old};
  Start();
  host_.files.contents["art_in.txt"] =
      "Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2|PriceLevel3|SingleItem\r\n"
      "8001234567890|1|NUOVO|2|1,00|1,10|1,20|0\r\n"  // exists: 54, then changed with 3120
      "2000012000007|7|PESO|3|2,00|\r\n"               // type 7: the first 7 characters
      "123|1|NO|9|1,00|\r\n";                          // department 9 refused: 7
  ASSERT_TRUE(ExecuteTransmitArticlesFileToEcr(ctx(), "art_in.txt", "1", false));
  emulator::RegisterImage img = Image();
  ASSERT_EQ(img.articles.records.size(), 2u);
  EXPECT_EQ(img.articles.records[0].description, "NUOVO");
  EXPECT_EQ(img.articles.records[0].prices[2], 120);
  EXPECT_EQ(img.articles.records[1].barcode, "2000012");
  EXPECT_EQ(img.articles.records[1].barcode_type, 7);
  EXPECT_EQ(Errors(), "123|1|NO|9|1,00| --> Error n.7\r\n");
  EXPECT_EQ(img.display[0], "UPLOAD ARTIC. OK");
  EXPECT_EQ(img.display[1], "TOTALE TX: 00002");
}

TEST_F(UploadTest, PreCancelEmptiesTheArticleTable) {
  emulator::Article old;
  old.barcode = "111";
  image_.articles.records = {old};
  Start();
  host_.files.contents["a.txt"] = "222|1|B|0|1,00|0\r\n";
  ASSERT_TRUE(ExecuteTransmitArticlesFileToEcr(ctx(), "a.txt", "", true));
  emulator::RegisterImage img = Image();
  ASSERT_EQ(img.articles.records.size(), 1u);
  EXPECT_EQ(img.articles.records[0].barcode, "222");
}

// The wipe that PreCancel asks for is for a table about to be filled: with a load file that cannot
// be read the register keeps its articles (and their totals, not yet downloaded).
TEST_F(UploadTest, PreCancelWithAnUnreadableLoadFileKeepsTheArticles) {
  emulator::Article old;
  old.barcode = "111";
  old.totals = {1000, 250};
  image_.articles.records = {old};
  Start();
  host_.files.contents["locked.txt"] = "222|1|B|0|1,00|0\r\n";
  host_.files.unreadable = {"locked.txt"};
  for (const char* file : {"missing.txt", "locked.txt"}) {
    EXPECT_FALSE(ExecuteTransmitArticlesFileToEcr(ctx(), file, "", true)) << file;
    emulator::RegisterImage img = Image();
    ASSERT_EQ(img.articles.records.size(), 1u) << file;
    EXPECT_EQ(img.articles.records[0].totals.amount, 250) << file;
  }
}

TEST_F(UploadTest, EndlessFiftyFourFiftyFiveIsLoggedAsRefused) {
  emulator::ServerOptions o;
  o.engine.alternate_54_55 = true;
  Start(o);
  host_.files.contents["a.txt"] = "222|1|B|0|1,00|0\r\n";
  ASSERT_TRUE(ExecuteTransmitArticlesFileToEcr(ctx(), "a.txt", "", false));
  EXPECT_EQ(Errors(), "222|1|B|0|1,00|0 --> Error n.55\r\n");
  EXPECT_EQ(Image().display[1], "TOTALE TX: 00000");
}

TEST_F(UploadTest, UnconvertibleValueIsLoggedAndTheNextLineStillGoes) {
  Start();
  host_.files.contents["a.txt"] = "111|70000|A|0|1,00|0\r\n222|1|B|0|1,00|0\r\n";
  ASSERT_TRUE(ExecuteTransmitArticlesFileToEcr(ctx(), "a.txt", "", false));
  EXPECT_EQ(Errors(), "111|70000|A|0|1,00|0 --> Error n.-2002\r\n");
  ASSERT_EQ(Image().articles.records.size(), 1u);
  EXPECT_EQ(Image().articles.records[0].barcode, "222");
}

// A line longer than the link carries is not sent at all (before, its frame's length was cut
// short and the register read the rest of the description as frames of its own); the error
// file names it, and the next line still goes.
TEST_F(UploadTest, ALineLongerThanTheLinkCarriesIsLoggedUnsent) {
  Start();
  const std::string long_line = "111|1|" + std::string(4600, 'D') + "|0|1,00|0";
  host_.files.contents["a.txt"] = long_line + "\r\n222|1|B|0|1,00|0\r\n";
  ASSERT_TRUE(ExecuteTransmitArticlesFileToEcr(ctx(), "a.txt", "", false));
  EXPECT_EQ(Errors(), long_line + " --> Error n.-1005\r\n");
  ASSERT_EQ(Image().articles.records.size(), 1u);
  EXPECT_EQ(Image().articles.records[0].barcode, "222");
}

TEST_F(UploadTest, FilesThatCannotBeUsed) {
  image_.departments.size = 3;
  Start();
  // A missing load file: nothing sent, false.
  EXPECT_FALSE(ExecuteTransmitDepartmentsFileToEcr(ctx(), "missing.txt"));
  EXPECT_FALSE(ExecuteTransmitArticlesFileToEcr(ctx(), "missing.txt", "", false));
  // An error file that cannot be written costs its lines only.
  host_.files.contents["rep.txt"] = "9|A|1|2\r\n1|B|1|2\r\n";
  host_.files.unwritable = {"SRW_ERR.TXT"};
  EXPECT_TRUE(ExecuteTransmitDepartmentsFileToEcr(ctx(), "rep.txt"));
  EXPECT_EQ(Image().departments.records[1].description, "B");
  EXPECT_FALSE(File("SRW_ERR.TXT"));
}

TEST_F(UploadTest, RegisterRefusingTheAttach) {
  emulator::ServerOptions o;
  o.engine.refuse_attach = true;
  Start(o);
  host_.files.contents["rep.txt"] = "1|B|1|2\r\n";
  EXPECT_FALSE(ExecuteTransmitDepartmentsFileToEcr(ctx(), "rep.txt"));
  EXPECT_FALSE(ExecuteTransmitArticlesFileToEcr(ctx(), "rep.txt", "", false));
  EXPECT_FALSE(File("SRW_ERR.TXT"));
}

// A line that drops again and again during an upload, and that the device object heals each
// time: every record reaches the register once, and the error file gets no line.
TEST_F(UploadTest, AHealedLineSendsEveryRecordOnce) {
  image_.departments.size = 50;
  emulator::ServerOptions o;
  o.disconnect_after = 6;
  Start(o);
  kit::Healing healing;
  healing.waits_ms = {0};
  host_.form().PortakDev1->SetHealing(healing);
  std::string in;
  for (int n = 1; n <= 30; ++n) in += std::to_string(n) + "|D" + std::to_string(n) + "|1,00|0\r\n";
  host_.files.contents["rep.txt"] = in;
  EXPECT_TRUE(ExecuteTransmitDepartmentsFileToEcr(ctx(), "rep.txt"));
  const emulator::RegisterImage img = Image();
  EXPECT_EQ(img.departments.records.size(), 30u);
  for (int n = 1; n <= 30; ++n) EXPECT_EQ(img.departments.records.at(n).description, "D" + std::to_string(n));
  EXPECT_EQ(Errors(), "");
  EXPECT_GT(reg_->openings().size(), 5u);
}

// A register that hangs up part-way: every line after that is logged with the link's code, none
// is sent twice, and the upload still reads its file to the end.
TEST_F(UploadTest, RegisterHangingUpPartWayLogsTheRest) {
  image_.departments.size = 50;
  emulator::ServerOptions o;
  o.disconnect_after = 15;
  Start(o);
  std::string in;
  for (int n = 1; n <= 30; ++n) in += std::to_string(n) + "|D|1,00|0\r\n";
  host_.files.contents["rep.txt"] = in;
  EXPECT_TRUE(ExecuteTransmitDepartmentsFileToEcr(ctx(), "rep.txt"));
  const std::size_t sent = Image().departments.records.size();
  EXPECT_GT(sent, 0u);
  EXPECT_LT(sent, 30u);
  const std::string errors = Errors();
  std::size_t logged = 0;
  for (std::size_t at = 0; (at = errors.find("\r\n", at)) != std::string::npos; at += 2) ++logged;
  EXPECT_EQ(sent + logged, 30u);
  EXPECT_NE(errors.find("30|D|1,00|0 --> Error n.-1"), std::string::npos);
}

// A load file whose read fails part-way, before each of its lines in turn: the upload reads
// false, never true with the rest of the file unsent; read to its end, every record arrives.
TEST_F(UploadTest, ALoadFileThatFailsToReadPartWayReadsFalse) {
  struct Case {
    const char* name;
    bool (*upload)(const DriverContext&, const std::string&);
    const char* text;
    std::size_t (*arrived)(const emulator::RegisterImage&);
  };
  const Case cases[] = {
      {"departments", ExecuteTransmitDepartmentsFileToEcr, "1|A|1,00|0\r\n2|B|1,00|0\r\n3|C|1,00|0\r\n",
       [](const emulator::RegisterImage& img) { return img.departments.records.size(); }},
      {"PLUs", ExecuteTransmitInternalPluFileToEcr, "1|A|1,00|0\r\n2|B|1,00|0\r\n3|C|1,00|0\r\n",
       [](const emulator::RegisterImage& img) { return img.plus.records.size(); }},
      {"articles", [](const DriverContext& c, const std::string& f) { return ExecuteTransmitArticlesFileToEcr(c, f, "", false); },
       "111|1|A|0|1,00|0\r\n222|1|B|0|1,00|0\r\n333|1|C|0|1,00|0\r\n",
       [](const emulator::RegisterImage& img) { return img.articles.records.size(); }},
  };
  image_.departments.size = 5;
  image_.plus.size = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int met = platform::SweepFileFaults(
        host_.files,
        [&](const platform::FileFault& fault) {
          SCOPED_TRACE(fault.Name());
          host_.files = {};
          host_.files.contents["in.txt"] = c.text;
          Start();
          fault.Arm(host_.files);
          const bool ok = c.upload(ctx(), "in.txt");
          EXPECT_EQ(ok, host_.files.injected == 0);
          if (ok) {
            EXPECT_EQ(c.arrived(Image()), 3u);
          }
          host_.Unload();
        },
        {platform::FileFault::kRead});
    EXPECT_EQ(met, 3);
  }
}

// A register that does not answer the request for the table's size: no record can be checked
// against it, so none is sent or logged, and the upload reads false.
TEST_F(UploadTest, NoAnswerToTheTableSizeSendsNothing) {
  struct Case {
    const char* name;
    const char* type;
  };
  const Case cases[] = {{"departments", "REPARTI"}, {"PLUs", "PLU"}};
  image_.departments.size = 5;
  image_.plus.size = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    emulator::ServerOptions o;
    o.silent_after = 5;  // connect, database attach, display attach and its two rows; then nothing
    host_.files = {};
    host_.files.contents["in.txt"] = "1|A|1,00|0\r\n2|B|1,00|0\r\n";
    Start(o, QuickGiveUp());
    EXPECT_FALSE(ExecuteTransmitGenericFileToEcr(ctx(), c.type, "in.txt"));
    EXPECT_EQ(Errors(), "") << "a line was tried";
    host_.Unload();
  }
}

TEST_F(UploadTest, ManyRecordsShowProgressAndAllArrive) {
  image_.articles.size = 12000;
  Start();
  std::string in;
  for (int i = 1; i <= 10050; ++i) in += std::to_string(1000000 + i) + "|2|ART " + std::to_string(i) + "|0|1,00|0\r\n";
  host_.files.contents["a.txt"] = in;
  std::vector<std::string> told;
  host_.settings.TableProgress = [&](const std::string& title, long records, bool done) {
    told.push_back(title + std::to_string(records) + (done ? " done" : ""));
  };
  ASSERT_TRUE(ExecuteTransmitArticlesFileToEcr(ctx(), "a.txt", "", false));
  ASSERT_EQ(told.size(), 101u);  // every 100 records, then the end
  EXPECT_EQ(told[0], "UPLOAD ARTICOLI 100");
  EXPECT_EQ(told.back(), "UPLOAD ARTICOLI 10050 done");
  EXPECT_EQ(Image().articles.records.size(), 10050u);
  EXPECT_EQ(Image().display[1], "TOTALE TX: 10050");
  EXPECT_FALSE(File("SRW_ERR.TXT"));
}

}  // namespace
}  // namespace zuv::driver::device
