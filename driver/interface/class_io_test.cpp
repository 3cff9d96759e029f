#include "driver/interface/class_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "driver/interface/class_comsetting.h"
#include "driver/interface/shared_settings.h"

namespace zuv::driver {
namespace {

namespace fs = std::filesystem;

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
    ThreadSharedSettings() = SharedSettings{};
    dir_ = fs::temp_directory_path() /
           ("zuv_class_io_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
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
    ThreadSharedSettings() = SharedSettings{};
    fs::remove_all(dir_);
  }

  std::string Out(const std::string& name) const { return (dir_ / "out" / name).string(); }
  bool NothingWritten() const { return fs::is_empty(dir_ / "out"); }

  fs::path dir_;
  std::string input_;
};

struct Call {
  const char* name;
  std::function<bool(Class_IO&, const std::string& in, const std::string& out)> run;
};

TEST_F(ClassIOTest, MethodsWithoutDeviceActionFailAndWriteNothing) {
  const Call calls[] = {
      {"GetDeviceOperatorsFile(false)", [](Class_IO& io, auto&, auto&) { return io.GetDeviceOperatorsFile(false); }},
      {"GetDeviceOperatorsFile(true)", [](Class_IO& io, auto&, auto&) { return io.GetDeviceOperatorsFile(true); }},
      {"GetDeviceAllData", [](Class_IO& io, auto&, auto&) { return io.GetDeviceAllData(true, true, false); }},
      {"SetDeviceRegKey", [](Class_IO& io, auto&, auto&) { return io.SetDeviceRegKey(); }},
      {"Do_VOLA_LoadArticles_Conversion",
       [](Class_IO& io, auto& in, auto& out) { return io.Do_VOLA_LoadArticles_Conversion(in, out, false); }},
      {"Do_VOLA_DumpPeriodArticles_Conversion",
       [](Class_IO& io, auto& in, auto& out) { return io.Do_VOLA_DumpPeriodArticles_Conversion(in, out, true); }},
      {"ReceiveGenericFileFromEcr", [](Class_IO& io, auto&, auto& out) { return io.ReceiveGenericFileFromEcr(out, false); }},
      {"DownloadPeriodicArticlesFileFromEcr",
       [](Class_IO& io, auto&, auto&) { return io.DownloadPeriodicArticlesFileFromEcr("1", false); }},
      {"ResetAllArticlesFile", [](Class_IO& io, auto&, auto&) { return io.ResetAllArticlesFile("1"); }},
  };
  Class_IO io;
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    EXPECT_FALSE(call.run(io, input_, Out("result.txt")));
    EXPECT_TRUE(NothingWritten());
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
  ThreadSharedSettings().PortIsOpen = true;
  EXPECT_TRUE(io.IsPortOpen());
  EXPECT_TRUE(Class_IO().IsPortOpen());  // every object of the thread sees the one flag
  ThreadSharedSettings().PortIsOpen = false;
  EXPECT_FALSE(io.IsPortOpen());
}

TEST_F(ClassIOTest, ReportAndJournalMethodsEndWithTheKeyPositionStep) {
  const Call with_step[] = {
      {"DoDeviceFiscalReport", [](Class_IO& io, auto&, auto&) { return io.DoDeviceFiscalReport(); }},
      {"DoDeviceReadFiscalReport", [](Class_IO& io, auto&, auto&) { return io.DoDeviceReadFiscalReport(true); }},
      {"DoDeviceClearFileReparti", [](Class_IO& io, auto&, auto&) { return io.DoDeviceClearFileReparti(false); }},
      {"GetDeviceDGFE_forDates",
       [](Class_IO& io, auto&, auto&) { return io.GetDeviceDGFE_forDates("01012024", "31012024"); }},
      {"GetDeviceDGFE_forDatesNumSco",
       [](Class_IO& io, auto&, auto&) { return io.GetDeviceDGFE_forDatesNumSco("01012024", "01012024", 1, 9); }},
  };
  for (const auto& call : with_step) {
    SCOPED_TRACE(call.name);
    CountingIO io;
    EXPECT_FALSE(call.run(io, input_, Out("x.txt")));  // the step's true does not replace the result
    EXPECT_EQ(io.reg_key_calls, 1);
  }

  const Call without_step[] = {
      {"GetDeviceFiscalData", [](Class_IO& io, auto&, auto&) { return io.GetDeviceFiscalData(false); }},
      {"GetDeviceDepartmentFile", [](Class_IO& io, auto&, auto&) { return io.GetDeviceDepartmentFile(false); }},
      {"DoDeviceGenericCommand",
       [](Class_IO& io, auto&, auto&) {
         std::string out;
         return io.DoDeviceGenericCommand("x", out);
       }},
      {"GetDeviceAllData", [](Class_IO& io, auto&, auto&) { return io.GetDeviceAllData(true, true, true); }},
  };
  for (const auto& call : without_step) {
    SCOPED_TRACE(call.name);
    CountingIO io;
    call.run(io, input_, Out("x.txt"));
    EXPECT_EQ(io.reg_key_calls, 0);
  }
}

TEST_F(ClassIOTest, GenericUploadRefusesUnknownTypesWithoutTouchingFiles) {
  Class_IO io;
  for (const std::string& type : {std::string("ARTICOLI"), std::string("reparti"), std::string("Plu"),
                                 std::string(""), std::string("REPARTI "), std::string("IVA")}) {
    EXPECT_FALSE(io.TransmitGenericFileToEcr(type, input_)) << type;
  }
  EXPECT_TRUE(NothingWritten());
  EXPECT_EQ(ThreadSharedSettings().PortIsOpen, false);
}

TEST_F(ClassIOTest, GenericLoadConversionKnowsOnlyTheExactTypes) {
  Class_IO io;
  for (const std::string& type : {std::string("reparti"), std::string("plu"), std::string("Reparti"),
                                 std::string("ARTICOLI"), std::string(""), std::string(" PLU")}) {
    EXPECT_FALSE(io.Do_SL_LoadGeneric_Conversion(type, input_, Out("load.txt"), false)) << type;
    EXPECT_FALSE(fs::exists(Out("load.txt"))) << type;
  }
}

// The fiscal, journal and table procedures are not in this build: until each arrives its
// method must fail without touching the settings or writing a file.
TEST_F(ClassIOTest, MethodsAwaitingTheirProcedureFailWithoutSideEffects) {
  const Call calls[] = {
      {"GetDeviceDGFE_forDates",
       [](Class_IO& io, auto&, auto&) { return io.GetDeviceDGFE_forDates("01012024", "31012024"); }},
      {"GetDeviceDGFE_forDatesNumSco",
       [](Class_IO& io, auto&, auto&) { return io.GetDeviceDGFE_forDatesNumSco("01012024", "01012024", 1, 2); }},
      {"GetDeviceFiscalData", [](Class_IO& io, auto&, auto&) { return io.GetDeviceFiscalData(true); }},
      {"DoDeviceFiscalReport", [](Class_IO& io, auto&, auto&) { return io.DoDeviceFiscalReport(); }},
      {"DoDeviceReadFiscalReport", [](Class_IO& io, auto&, auto&) { return io.DoDeviceReadFiscalReport(false); }},
      {"DoDeviceClearFileReparti", [](Class_IO& io, auto&, auto&) { return io.DoDeviceClearFileReparti(false); }},
      {"GetDeviceDepartmentFile", [](Class_IO& io, auto&, auto&) { return io.GetDeviceDepartmentFile(false); }},
      {"GetDeviceVATFile", [](Class_IO& io, auto&, auto&) { return io.GetDeviceVATFile(false); }},
      {"GetDevicePluFile", [](Class_IO& io, auto&, auto&) { return io.GetDevicePluFile(true); }},
      {"GetDevicePaymentsFile", [](Class_IO& io, auto&, auto&) { return io.GetDevicePaymentsFile(false); }},
      {"TransmitArticlesFileToEcr",
       [](Class_IO& io, auto& in, auto&) { return io.TransmitArticlesFileToEcr(in, "1", true); }},
      {"TransmitGenericFileToEcr REPARTI",
       [](Class_IO& io, auto& in, auto&) { return io.TransmitGenericFileToEcr("REPARTI", in); }},
      {"TransmitGenericFileToEcr PLU",
       [](Class_IO& io, auto& in, auto&) { return io.TransmitGenericFileToEcr("PLU", in); }},
      {"DownloadArticlesFileFromEcr",
       [](Class_IO& io, auto&, auto&) { return io.DownloadArticlesFileFromEcr("1", false); }},
  };
  Class_IO io;
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    EXPECT_FALSE(call.run(io, input_, Out("x.txt")));
    EXPECT_TRUE(NothingWritten());
    EXPECT_FALSE(io.IsPortOpen());
    EXPECT_EQ(ThreadSharedSettings().ComPort, 1);
  }
}

}  // namespace
}  // namespace zuv::driver
