#include "driver/interface/class_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/device/comm_control.h"
#include "driver/device/testing/procedure_host.h"
#include "driver/device/thread_context.h"
#include "driver/interface/class_comsetting.h"
#include "kit/components/testing/test_register.h"
#include "platform/fake/fault_sweep.h"
#include "testing/temp_folder.h"

namespace zuv::driver {
namespace {

namespace fs = std::filesystem;

// The record that the objects of this thread share.
SharedSettings& Settings() { return device::ThreadContext().settings; }

// Counts the key-position steps the other methods run through the public interface.
class CountingIO : public Class_IO {
 public:
  bool SetDeviceRegKey() override {
    ++reg_key_calls;
    return true;  // a success here must not leak into the caller's result
  }
  int reg_key_calls = 0;
};

// Every table path of the settings points into an empty scratch folder, with one SL input
// file beside them, so a test can tell whether a method wrote anything.
class ClassIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings() = SharedSettings{};
    fs::create_directories(dir_ / "out");
    input_ = (dir_ / "input.txt").string();
    std::ofstream(input_, std::ios::binary) << "41|1|REPARTO 1|0|1|0\r\n";

    Class_ComSetting cs;
    cs.SetDeviceDefaults(Out(""));
    cs.SetDepartmentsFilePath(Out("dep.txt"));
    cs.SetVatsFilePath(Out("vat.txt"));
    cs.SetPluFilePath(Out("plu.txt"));
    cs.SetPaymentsFilePath(Out("pay.txt"));
    cs.SetOperatorsFilePath(Out("ope.txt"));
    cs.SetFiscalDataFilePath(Out("fisc.txt"));
    cs.SetArticlesDataFilePath(Out("art.txt"));
  }
  void TearDown() override {
    device::SetCommControl(nullptr);
    Settings() = SharedSettings{};
  }

  std::string Out(const std::string& name) const { return (dir_ / "out" / name).string(); }
  bool NothingWritten() const { return fs::is_empty(dir_ / "out"); }

  zuv::testing::TempFolder temp_;
  const fs::path& dir_ = temp_.path();
  std::string input_;
};

struct Call {
  const char* name;
  std::function<bool(Class_IO&, const std::string& in, const std::string& out)> run;
  bool key_step;  // ends with the key-position step through the public interface
};

// Every method that does nothing in this build: those with no device action in this edition
// and those whose procedure (tables) is not built yet. Each fails, touches neither the register
// nor the settings, and writes no file.
const Call kMethodsWithoutProcedure[] = {
    {"DoDeviceGenericCommand",
     [](Class_IO& io, auto&, auto&) {
       std::string out;
       return io.DoDeviceGenericCommand("x", out);
     },
     false},
    {"GetDeviceOperatorsFile(false)", [](Class_IO& io, auto&, auto&) { return io.GetDeviceOperatorsFile(false); },
     false},
    {"GetDeviceOperatorsFile(true)", [](Class_IO& io, auto&, auto&) { return io.GetDeviceOperatorsFile(true); },
     false},
    {"GetDeviceAllData", [](Class_IO& io, auto&, auto&) { return io.GetDeviceAllData(true, true, false); }, false},
    // Class_IO's own step: a subclass's override is the public entry point the others call.
    {"SetDeviceRegKey", [](Class_IO& io, auto&, auto&) { return io.Class_IO::SetDeviceRegKey(); }, false},
    {"Do_VOLA_LoadArticles_Conversion",
     [](Class_IO& io, auto& in, auto& out) { return io.Do_VOLA_LoadArticles_Conversion(in, out, false); }, false},
    {"Do_VOLA_DumpPeriodArticles_Conversion",
     [](Class_IO& io, auto& in, auto& out) { return io.Do_VOLA_DumpPeriodArticles_Conversion(in, out, true); },
     false},
    {"ReceiveGenericFileFromEcr", [](Class_IO& io, auto&, auto& out) { return io.ReceiveGenericFileFromEcr(out, false); },
     false},
    {"DownloadPeriodicArticlesFileFromEcr",
     [](Class_IO& io, auto&, auto&) { return io.DownloadPeriodicArticlesFileFromEcr("1", false); }, false},
    {"ResetAllArticlesFile", [](Class_IO& io, auto&, auto&) { return io.ResetAllArticlesFile("1"); }, false},
};

TEST_F(ClassIOTest, MethodsWithoutProcedureFailWithoutSideEffects) {
  Class_IO io;
  for (const auto& call : kMethodsWithoutProcedure) {
    SCOPED_TRACE(call.name);
    EXPECT_FALSE(call.run(io, input_, Out("result.txt")));
    EXPECT_TRUE(NothingWritten());
    EXPECT_FALSE(io.IsPortOpen());
    EXPECT_EQ(Settings().ComPort, 1);
  }
}

TEST_F(ClassIOTest, GenericCommandFailsAndEmptiesItsAnswer) {
  Class_IO io;
  for (const std::string& cmd : {std::string(""), std::string("STATO"), std::string("\x01\xFF")}) {
    std::string outstr = "previous answer";
    EXPECT_FALSE(io.DoDeviceGenericCommand(cmd, outstr)) << cmd;
    EXPECT_EQ(outstr, "");
  }
}

TEST_F(ClassIOTest, WithoutOpenPortStatusAndSerialNumberReportNoDevice) {
  Class_IO io;
  EXPECT_FALSE(io.IsPortOpen());
  EXPECT_EQ(io.GetDeviceStatus(), -1);
  EXPECT_EQ(io.ReadDeviceMatr(), "");
}

TEST_F(ClassIOTest, IsPortOpenReportsTheSharedFlag) {
  Class_IO io;
  Settings().PortIsOpen = true;
  EXPECT_TRUE(io.IsPortOpen());
  EXPECT_TRUE(Class_IO().IsPortOpen());  // every object of the thread sees the one flag
  Settings().PortIsOpen = false;
  EXPECT_FALSE(io.IsPortOpen());
}

TEST_F(ClassIOTest, ReportAndJournalMethodsEndWithTheKeyPositionStep) {
  for (const auto& call : kMethodsWithoutProcedure) {
    SCOPED_TRACE(call.name);
    CountingIO io;
    EXPECT_FALSE(call.run(io, input_, Out("x.txt")));  // the step's true does not replace the result
    EXPECT_EQ(io.reg_key_calls, call.key_step ? 1 : 0);
  }
}

// The fiscal and journal methods, each with the arguments a launcher passes.
const Call kFiscalAndJournalMethods[] = {
    {"GetDeviceDGFE_forDates",
     [](Class_IO& io, auto&, auto&) { return io.GetDeviceDGFE_forDates("01012024", "31012024"); }, true},
    {"GetDeviceDGFE_forDatesNumSco",
     [](Class_IO& io, auto&, auto&) { return io.GetDeviceDGFE_forDatesNumSco("01012024", "01012024", 1, 9); },
     true},
    {"GetDeviceFiscalData", [](Class_IO& io, auto&, auto&) { return io.GetDeviceFiscalData(true); }, false},
    {"DoDeviceFiscalReport", [](Class_IO& io, auto&, auto&) { return io.DoDeviceFiscalReport(); }, true},
    {"DoDeviceReadFiscalReport", [](Class_IO& io, auto&, auto&) { return io.DoDeviceReadFiscalReport(true); }, true},
    {"DoDeviceClearFileReparti", [](Class_IO& io, auto&, auto&) { return io.DoDeviceClearFileReparti(false); }, true},
};

// On a port that does not exist each fails and writes no file; the report and journal methods
// still end with the key-position step.
TEST_F(ClassIOTest, FiscalAndJournalMethodsWithoutARegister) {
  auto loop = platform::NewSystemMessageLoop();
  device::SetCommControl(std::make_unique<device::frmCommControl>(
      Settings(), *loop, kit::testing::TestRegister::Failing("COM1: no such port"), device::NewLinkedControl));
  Class_ComSetting().SetOutputFilePath(Out("SRW_OUT.TXT"));
  for (const auto& call : kFiscalAndJournalMethods) {
    SCOPED_TRACE(call.name);
    CountingIO io;
    EXPECT_FALSE(call.run(io, input_, Out("x.txt")));
    EXPECT_EQ(io.reg_key_calls, call.key_step ? 1 : 0);
    EXPECT_TRUE(NothingWritten());
  }
  device::SetCommControl(nullptr);  // before the loop goes
}

// The six methods on the thread's context and the disk, as zuvctl and the COM server run them.
TEST_F(ClassIOTest, FiscalAndJournalMethodsOnTheRegister) {
  auto loop = platform::NewSystemMessageLoop();
  kit::testing::TestRegister reg;
  device::SetCommControl(
      std::make_unique<device::frmCommControl>(Settings(), *loop, reg.Opener(), device::NewLinkedControl));
  Class_ComSetting().SetOutputFilePath(Out("SRW_OUT.TXT"));
  CountingIO io;
  ASSERT_TRUE(io.OpenDevice(1));
  fs::remove(dir_ / "out" / "DLLNOLVA_ID.TXT");
  for (const auto& call : kFiscalAndJournalMethods) EXPECT_TRUE(call.run(io, input_, Out("x.txt"))) << call.name;
  EXPECT_EQ(io.reg_key_calls, 5);
  EXPECT_TRUE(fs::exists(Out("DFGE_20240101_20240131.txt")));
  EXPECT_TRUE(fs::exists(Out("DFGE_20240101_20240101_0001_0009.txt")));
  std::ifstream fisc(Out("fisc.txt"), std::ios::binary);
  const std::string totals(std::istreambuf_iterator<char>(fisc), {});
  EXPECT_EQ(totals.rfind("29|TOT. RISCOSSO GIORN.|", 0), 0u) << totals;
  EXPECT_EQ(reg.emulator().Snapshot().counters.closures, kit::testing::DefaultImage().counters.closures + 1);

  // The journal's folder is missing: false, and no file anywhere.
  Class_ComSetting().SetOutputFilePath((dir_ / "out" / "missing" / "SRW_OUT.TXT").string());
  EXPECT_FALSE(io.GetDeviceDGFE_forDates("01012024", "31012024"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "missing"));
  EXPECT_TRUE(io.CloseDevice());
  device::SetCommControl(nullptr);  // before the loop goes
}

TEST_F(ClassIOTest, GenericUploadRefusesUnknownTypesWithoutTouchingFiles) {
  Class_IO io;
  for (const std::string& type : {std::string("ARTICOLI"), std::string("reparti"), std::string("Plu"),
                                 std::string(""), std::string("REPARTI "), std::string("IVA")}) {
    EXPECT_FALSE(io.TransmitGenericFileToEcr(type, input_)) << type;
  }
  EXPECT_TRUE(NothingWritten());
  EXPECT_EQ(Settings().PortIsOpen, false);
}

TEST_F(ClassIOTest, GenericLoadConversionKnowsOnlyTheExactTypes) {
  Class_IO io;
  for (const std::string& type : {std::string("reparti"), std::string("plu"), std::string("Reparti"),
                                 std::string("ARTICOLI"), std::string(""), std::string(" PLU")}) {
    EXPECT_FALSE(io.Do_SL_LoadGeneric_Conversion(type, input_, Out("load.txt"), false)) << type;
    EXPECT_FALSE(fs::exists(Out("load.txt"))) << type;
  }
}

// The connection methods on the thread's context, as a client has it: the thread's form (here
// on the test's lines), and the identification file on the disk.
TEST_F(ClassIOTest, ReachesTheRegisterInTheThreadsContext) {
  auto loop = platform::NewSystemMessageLoop();
  kit::testing::TestRegister reg;
  device::SetCommControl(
      std::make_unique<device::frmCommControl>(Settings(), *loop, reg.Opener(), device::NewLinkedControl));
  Class_ComSetting().SetDeviceDefaults(dir_.string());
  Class_IO io;
  EXPECT_EQ(io.GetDeviceStatus(), -1);
  EXPECT_EQ(io.ReadDeviceMatr(), "");
  EXPECT_TRUE(io.OpenDevice(2));
  EXPECT_TRUE(io.IsPortOpen());
  EXPECT_EQ(io.GetDeviceStatus(), 0);
  EXPECT_EQ(io.ReadDeviceMatr(), "99QTN012");
  EXPECT_TRUE(io.CloseDevice());
  EXPECT_FALSE(io.IsPortOpen());
  EXPECT_EQ(io.GetDeviceStatus(), -1);
  EXPECT_EQ(Class_ComSetting().GetComPort(), 2);
  std::ifstream id(dir_ / "DLLNOLVA_ID.TXT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(id), {}), "Varnholt Quentra|3\r\nRS232|2\r\n");
  device::SetCommControl(nullptr);  // before the loop goes
}

// A Class_IO made on a context of its own reads and writes only that context's files.
TEST(ClassIOContextTest, ConversionsUseTheContextsFiles) {
  device::testing::ProcedureHost host;
  Class_IO io(host.ctx());
  host.files.contents["in.txt"] = "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3\r\n";
  EXPECT_TRUE(io.Do_SL_DumpDepartments_Conversion("in.txt", "out.txt", false));
  EXPECT_EQ(host.files.contents["out.txt"], "RDUM,@R,N3,:SURGELATI,Q12.000,V4560,E,A1;\r\n");
  host.files.contents["load.txt"] = "LOAD,@P,C12,:PANE,P250;\r\n";
  EXPECT_TRUE(io.Do_SL_LoadGeneric_Conversion("PLU", "load.txt", "plu.txt", false));
  EXPECT_EQ(host.files.contents["plu.txt"],
            "Plu|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode\r\n12|PANE|2,50|0|0|0\r\n");

  host.files.contents["articles.txt"] = "LOAD,@B,C8001234567890,:PASTA;,P129,R3;\r\n";
  EXPECT_TRUE(io.Do_SL_LoadArticles_Conversion("articles.txt", "art.txt", false));


  // A failing read, a full disk or a failing close at any point fails the conversions; true only
  // with the whole file.
  struct Case {
    const char* name;
    std::function<bool()> convert;
    const char* out;
  };
  const Case cases[] = {
      {"dump", [&] { return io.Do_SL_DumpDepartments_Conversion("in.txt", "out.txt", false); }, "out.txt"},
      {"load", [&] { return io.Do_SL_LoadArticles_Conversion("articles.txt", "art.txt", false); }, "art.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = host.files.contents[c.out];
    const int met = platform::SweepFileFaults(
        host.files,
        [&](const platform::FileFault& fault) {
          SCOPED_TRACE(fault.Name());
          host.files.contents.erase(c.out);
          fault.Arm(host.files);
          const bool ok = c.convert();
          EXPECT_EQ(ok, host.files.injected == 0);
          if (ok) {
            EXPECT_EQ(host.files.contents[c.out], whole);
          }
        },
        {platform::FileFault::kRead, platform::FileFault::kWrite, platform::FileFault::kClose});
    EXPECT_GE(met, 3) << "a line read, the output written, the close";
  }
}

// The table methods on a context of their own: an SL load file converted and uploaded, then
// downloaded again, shows the uploaded descriptions; the register holds the uploaded prices.
TEST(ClassIOContextTest, TablesRoundTripThroughTheRegister) {
  auto loop = platform::NewSystemMessageLoop();
  kit::testing::TestRegister reg;
  device::testing::ProcedureHost host;
  host.Load(*loop, reg.Opener());
  SharedSettings& s = host.settings;
  s.ComBaudRate = 9600;
  s.ComParity = "N";
  s.ComDataBit = 8;
  s.ComStopBit = 1;
  s.PluFilePath = "plu_down.txt";
  s.ArticlesDataFilePath = "art_down.txt";
  s.ErrorFilePath = "err.txt";
  Class_IO io(host.ctx());
  ASSERT_TRUE(io.OpenDevice(1));

  host.files.contents["plu_sl.txt"] = "LOAD,@P,C12,:PANE FRESCO,P250;\r\n";
  ASSERT_TRUE(io.Do_SL_LoadGeneric_Conversion("PLU", "plu_sl.txt", "plu_load.txt", false));
  ASSERT_TRUE(io.TransmitGenericFileToEcr("PLU", "plu_load.txt"));
  host.files.contents["art_sl.txt"] = "LOAD,@B,C8001234567890,:PASTA CORTA,P129,R3;\r\n";
  ASSERT_TRUE(io.Do_SL_LoadArticles_Conversion("art_sl.txt", "art_load.txt", false));
  ASSERT_TRUE(io.TransmitArticlesFileToEcr("art_load.txt", "1", true));
  EXPECT_FALSE(host.files.contents.count("err.txt")) << host.files.contents["err.txt"];

  ASSERT_TRUE(io.GetDevicePluFile(false));
  EXPECT_NE(host.files.contents["plu_down.txt"].find("|TOT. PLU_INT N.12|PANE FRESCO|"), std::string::npos);
  ASSERT_TRUE(io.DownloadArticlesFileFromEcr("1", false));
  EXPECT_NE(host.files.contents["art_down.txt"].find("|8001234567890\r\n"), std::string::npos);

  emulator::RegisterImage img = reg.emulator().Snapshot();
  EXPECT_EQ(img.plus.records[12].prices[0], 250);
  ASSERT_EQ(img.articles.records.size(), 1u);
  EXPECT_EQ(img.articles.records[0].description, "PASTA CORTA");
  EXPECT_EQ(img.articles.records[0].prices[0], 129);
  EXPECT_TRUE(io.CloseDevice());
  host.Unload();  // before the loop goes
}

}  // namespace
}  // namespace zuv::driver
