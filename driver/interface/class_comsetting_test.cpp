/*
 * These tests check Class_ComSetting against the SharedSettings record of its context, going by
 * what lands in that record. A fresh record reads as zero or empty. SetDeviceDefaults fills the
 * serial parameters and the five launcher file paths from a data folder. Those five setters fall
 * back to their default name only on an empty string, while table path and flag setters store
 * exactly what they get. Later tests show that objects of one thread share one record, that a
 * Class_IO reads the same port flag, that objects on a context of their own use its record and
 * path style, and that another thread starts from a zeroed record.
 */
#include "driver/interface/class_comsetting.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "driver/device/testing/procedure_host.h"
#include "driver/device/thread_context.h"
#include "driver/interface/class_io.h"
#include "platform/module_info.h"
#include "platform/path_style.h"
#include "platform/process.h"

namespace zuv::driver {
namespace {

// The native style is used so the expected default paths match the machine running the tests; only
// the context test at the end names a style explicitly.
const char kSep = platform::NativePathStyle().separator;

// Plain concatenation with exactly one separator, as the code under test does: with a '/' style,
// Joined("data", "SRW_LOG.TXT") is "data/SRW_LOG.TXT" and Joined("", "SRW_LOG.TXT") is
// "/SRW_LOG.TXT".
std::string Joined(const std::string& dir, const std::string& name) { return dir + kSep + name; }

// Every test starts from the zeroed record a fresh client thread would see.
class ComSettingTest : public ::testing::Test {
 protected:
  // The record belongs to the thread and outlives every fixture, so it is zeroed before each test
  // and again after, so that no value carries over to later tests run on this thread.
  void SetUp() override { state() = SharedSettings{}; }
  void TearDown() override { state() = SharedSettings{}; }

  // This is the same record that cs_ and any other default-constructed object write, so tests can
  // check fields that have no getter.
  static SharedSettings& state() { return device::ThreadContext().settings; }
  // cs_ is built before SetUp runs and binds to the thread's record; SetUp assigns a fresh value
  // into that same record, so the binding stays valid.
  Class_ComSetting cs_;
};

TEST_F(ComSettingTest, BeforeDefaultsEveryValueIsZeroOrEmpty) {
  EXPECT_EQ(cs_.GetComPort(), 0);
  EXPECT_EQ(cs_.GetComBaudRate(), 0);
  EXPECT_EQ(cs_.GetComParity(), "");
  EXPECT_EQ(cs_.GetComDataBit(), 0);
  EXPECT_EQ(cs_.GetComStopBit(), 0);
  EXPECT_EQ(cs_.GetEcrMatr(), "");
  const SharedSettings& s = state();
  // Each string field is checked through a pointer, including those with no getter.
  for (const std::string* path : {&s.LauncherDataDir, &s.LauncherDirPath, &s.InputFilePath, &s.OutputFilePath,
                                  &s.ErrorFilePath, &s.LogFilePath, &s.AzzFiscFilePath, &s.DepartmentsFilePath,
                                  &s.VatsFilePath, &s.PluFilePath, &s.PaymentsFilePath, &s.OperatorsFilePath,
                                  &s.FiscalDataFilePath, &s.ArticlesDataFilePath, &s.EcrType, &s.EcrModel})
    EXPECT_EQ(*path, "");
  EXPECT_FALSE(s.ClientUSBActive);
  EXPECT_FALSE(s.ShowDataInEuroCent);
  EXPECT_FALSE(s.EliminaCheckDigit);
  EXPECT_FALSE(s.PortIsOpen);
}

TEST_F(ComSettingTest, DefaultsSetSerialParametersAndLauncherFiles) {
  // The folder is taken as passed: no separator is added or removed, an empty one gives
  // names on the root.
  for (const std::string& dir : {std::string("data"), std::string(""), Joined("data", ""), std::string("  ")}) {
    SCOPED_TRACE("dir='" + dir + "'");
    // Each pass overwrites the previous one. With Joined("data", "") as the folder, the input path
    // becomes "data" + sep + sep + "SRW_DATI.TXT", which shows that a doubled separator is not
    // collapsed.
    cs_.SetDeviceDefaults(dir);
    EXPECT_EQ(cs_.GetComPort(), 1);
    EXPECT_EQ(cs_.GetComBaudRate(), 9600);
    EXPECT_EQ(cs_.GetComParity(), "N");
    EXPECT_EQ(cs_.GetComDataBit(), 8);
    EXPECT_EQ(cs_.GetComStopBit(), 1);
    EXPECT_EQ(state().LauncherDataDir, dir);
    EXPECT_EQ(state().InputFilePath, Joined(dir, "SRW_DATI.TXT"));
    EXPECT_EQ(state().OutputFilePath, Joined(dir, "SRW_OUT.TXT"));
    EXPECT_EQ(state().ErrorFilePath, Joined(dir, "SRW_ERR.TXT"));
    EXPECT_EQ(state().LogFilePath, Joined(dir, "SRW_LOG.TXT"));
    EXPECT_EQ(state().AzzFiscFilePath, Joined(dir, "SRW_FISC.TXT"));
  }
}

// Every field set below lies outside what SetDeviceDefaults writes, so each must survive it
// unchanged.
TEST_F(ComSettingTest, DefaultsLeaveTablePathsIdentityAndFlagsAlone) {
  cs_.SetDepartmentsFilePath("rep.txt");
  cs_.SetFiscalDataFilePath("fisc.txt");
  cs_.SetLauncherDirPath("prog");
  cs_.SetEcrType("tipo");
  cs_.SetEcrModel(" Quentra 200 ");
  cs_.SetClientUSBActive(true);
  cs_.SetShowDataInEuroCent(true);
  cs_.SetEliminaCheckDigit(true);
  cs_.SetDeviceDefaults("data");
  EXPECT_EQ(state().DepartmentsFilePath, "rep.txt");
  EXPECT_EQ(state().FiscalDataFilePath, "fisc.txt");
  EXPECT_EQ(state().LauncherDirPath, "prog");
  EXPECT_EQ(state().EcrType, "tipo");
  EXPECT_EQ(state().EcrModel, " Quentra 200 ");
  EXPECT_TRUE(state().ClientUSBActive);
  EXPECT_TRUE(state().ShowDataInEuroCent);
  EXPECT_TRUE(state().EliminaCheckDigit);
}

// Each row pairs a setter with the field it writes and its default file name, so one loop covers
// all five launcher file setters.
struct LauncherFileSetter {
  const char* name;
  bool (Class_ComSetting::*set)(const std::string&);
  std::string SharedSettings::*field;
  const char* default_name;
};

const LauncherFileSetter kLauncherFileSetters[] = {
    {"SetInputFilePath", &Class_ComSetting::SetInputFilePath, &SharedSettings::InputFilePath, "SRW_DATI.TXT"},
    {"SetOutputFilePath", &Class_ComSetting::SetOutputFilePath, &SharedSettings::OutputFilePath, "SRW_OUT.TXT"},
    {"SetErrorFilePath", &Class_ComSetting::SetErrorFilePath, &SharedSettings::ErrorFilePath, "SRW_ERR.TXT"},
    {"SetLogFilePath", &Class_ComSetting::SetLogFilePath, &SharedSettings::LogFilePath, "SRW_LOG.TXT"},
    {"SetAzzFiscFilePath", &Class_ComSetting::SetAzzFiscFilePath, &SharedSettings::AzzFiscFilePath,
     "SRW_FISC.TXT"},
};

TEST_F(ComSettingTest, LauncherFileSettersDefaultOnlyWhenPathHasLengthZero) {
  for (const auto& setter : kLauncherFileSetters) {
    SCOPED_TRACE(setter.name);
    cs_.SetDeviceDefaults("data");
    // Only length 0 is empty: blanks and any other text are kept exactly.
    for (const std::string& path : {std::string(" "), std::string("\t"), std::string("x.txt"), Joined("a b", "c")}) {
      // Blanks and tabs are not treated as empty and are stored as given.
      EXPECT_TRUE((cs_.*setter.set)(path));
      EXPECT_EQ(state().*setter.field, path);
    }
    // Only the zero-length string selects the default, here "data" + sep + the row's file name.
    EXPECT_TRUE((cs_.*setter.set)(""));
    EXPECT_EQ(state().*setter.field, Joined("data", setter.default_name));

    // The default follows the data folder held at the time of the call.
    cs_.SetDeviceDefaults("");
    (cs_.*setter.set)("elsewhere");
    // The fallback reads the data folder at call time; after SetDeviceDefaults(""), it gives sep +
    // name, a path on the root.
    EXPECT_TRUE((cs_.*setter.set)(""));
    EXPECT_EQ(state().*setter.field, Joined("", setter.default_name));

    // A later SetDeviceDefaults replaces a path set explicitly.
    (cs_.*setter.set)("explicit");
    // SetDeviceDefaults rewrites all five paths even when one was set explicitly.
    cs_.SetDeviceDefaults("other");
    EXPECT_EQ(state().*setter.field, Joined("other", setter.default_name));
  }
}

// With no defaults run, the data folder is still empty, so the fallback again lands on the root.
TEST_F(ComSettingTest, LauncherFileSettersBeforeDefaultsUseEmptyDataFolder) {
  for (const auto& setter : kLauncherFileSetters) {
    SCOPED_TRACE(setter.name);
    EXPECT_TRUE((cs_.*setter.set)(""));
    EXPECT_EQ(state().*setter.field, Joined("", setter.default_name));
  }
}

TEST_F(ComSettingTest, TablePathSettersStoreExactlyWhatIsPassed) {
  struct Setter {
    const char* name;
    bool (Class_ComSetting::*set)(const std::string&);
    std::string SharedSettings::*field;
  };
  const Setter setters[] = {
      {"SetDepartmentsFilePath", &Class_ComSetting::SetDepartmentsFilePath, &SharedSettings::DepartmentsFilePath},
      {"SetVatsFilePath", &Class_ComSetting::SetVatsFilePath, &SharedSettings::VatsFilePath},
      {"SetPluFilePath", &Class_ComSetting::SetPluFilePath, &SharedSettings::PluFilePath},
      {"SetPaymentsFilePath", &Class_ComSetting::SetPaymentsFilePath, &SharedSettings::PaymentsFilePath},
      {"SetOperatorsFilePath", &Class_ComSetting::SetOperatorsFilePath, &SharedSettings::OperatorsFilePath},
      {"SetFiscalDataFilePath", &Class_ComSetting::SetFiscalDataFilePath, &SharedSettings::FiscalDataFilePath},
      {"SetArticlesDataFilePath", &Class_ComSetting::SetArticlesDataFilePath,
       &SharedSettings::ArticlesDataFilePath},
  };
  cs_.SetDeviceDefaults("data");
  for (const auto& setter : setters) {
    SCOPED_TRACE(setter.name);
    // The list covers a byte above 0x7F and the empty string; none of these setters substitutes a
    // default.
    for (const std::string& path : {std::string("t.txt"), std::string(" "), std::string("caff\xE8.txt"), std::string("")}) {
      EXPECT_TRUE((cs_.*setter.set)(path));
      EXPECT_EQ(state().*setter.field, path);  // empty stays empty: no default
    }
  }
}

TEST_F(ComSettingTest, SerialParametersAreStoredWithoutValidation) {
  cs_.SetComBaudRate(-7);
  cs_.SetComParity("pari");
  // These are the int16 limits, stored as given, like the negative baud rate.
  cs_.SetComDataBit(-32768);
  cs_.SetComStopBit(32767);
  cs_.SetEcrModel("  quentra x ");
  EXPECT_EQ(cs_.GetComBaudRate(), -7);
  EXPECT_EQ(cs_.GetComParity(), "pari");
  EXPECT_EQ(cs_.GetComDataBit(), -32768);
  EXPECT_EQ(cs_.GetComStopBit(), 32767);
  EXPECT_EQ(state().EcrModel, "  quentra x ");
  cs_.SetComBaudRate(115200);
  EXPECT_EQ(cs_.GetComBaudRate(), 115200);
  EXPECT_EQ(cs_.GetComPort(), 0);  // no setter: only the defaults and a successful open change it
}

TEST_F(ComSettingTest, FlagSettersStoreTheValueAndAlwaysReturnTrue) {
  struct Setter {
    const char* name;
    bool (Class_ComSetting::*set)(bool);
    bool SharedSettings::*field;
  };
  const Setter setters[] = {
      {"SetClientUSBActive", &Class_ComSetting::SetClientUSBActive, &SharedSettings::ClientUSBActive},
      {"SetShowDataInEuroCent", &Class_ComSetting::SetShowDataInEuroCent, &SharedSettings::ShowDataInEuroCent},
      {"SetEliminaCheckDigit", &Class_ComSetting::SetEliminaCheckDigit, &SharedSettings::EliminaCheckDigit},
  };
  for (const auto& setter : setters) {
    SCOPED_TRACE(setter.name);
    // The sequence true, false, true shows each setter switching the flag both ways rather than
    // leaving the zeroed false in place.
    for (bool value : {true, false, true}) {
      EXPECT_TRUE((cs_.*setter.set)(value));
      EXPECT_EQ(state().*setter.field, value);
    }
  }
}

// The identity values are constants, the same before and after the settings change.
TEST_F(ComSettingTest, IdentityIsFixed) {
  EXPECT_EQ(cs_.GetDeviceType(), "Varnholt Quentra");
  EXPECT_EQ(cs_.GetDeviceCode(), 3);
  EXPECT_EQ(cs_.GetDeviceVersion(), "Zuv_WM_DLL versione \"Varnholt Quentra\" - Rel.: 1.0.0.2");
  cs_.SetDeviceDefaults("data");  // the identity does not depend on the settings
  EXPECT_EQ(cs_.GetDeviceType(), "Varnholt Quentra");
  EXPECT_EQ(cs_.GetDeviceCode(), 3);
}

// A non-empty folder is stored verbatim, trailing separator included; only the empty string is
// resolved.
TEST_F(ComSettingTest, LauncherDirPathIsStoredOrIsTheLibraryFolder) {
  EXPECT_TRUE(cs_.SetLauncherDirPath(" "));
  EXPECT_EQ(state().LauncherDirPath, " ");
  EXPECT_TRUE(cs_.SetLauncherDirPath(Joined("prog", "")));
  EXPECT_EQ(state().LauncherDirPath, Joined("prog", ""));

  // Linked into this test program, the library's folder is the program's folder.
  const std::string program_folder = platform::ProgramFolder();
  ASSERT_FALSE(program_folder.empty());
  EXPECT_TRUE(cs_.SetLauncherDirPath(""));
  EXPECT_EQ(state().LauncherDirPath, program_folder);
  // The resolved folder carries no trailing separator.
  EXPECT_NE(state().LauncherDirPath.back(), kSep);
}

// This is a plain TEST that never uses the record. A path taken from the address of a static
// object starts with the program folder plus a separator and continues with a file name.
TEST(ModuleInfoTest, FindsTheModuleOfCodeAndData) {
  static const int data_in_program = 0;
  const std::string program_folder = platform::ProgramFolder();
  EXPECT_EQ(platform::ModuleFolderOf(&data_in_program), program_folder);
  const std::string path = platform::ModulePathOf(&data_in_program);
  EXPECT_EQ(path.substr(0, program_folder.size() + 1), program_folder + kSep);
  EXPECT_GT(path.size(), program_folder.size() + 1);
}

TEST_F(ComSettingTest, ObjectsOfOneThreadShareOneRecord) {
  Class_ComSetting other;
  cs_.SetDeviceDefaults("data");
  cs_.SetComBaudRate(19200);
  EXPECT_EQ(other.GetComBaudRate(), 19200);
  // Port 1 comes from the defaults run through cs_ and is read through the other object.
  EXPECT_EQ(other.GetComPort(), 1);
  other.SetComParity("E");
  EXPECT_EQ(cs_.GetComParity(), "E");

  // The record outlives the objects: one made after the others went finds their values.
  {
    Class_ComSetting short_lived;
    short_lived.SetEcrModel("QUENTRA S3");
  }
  // This temporary is built after short_lived was destroyed and still finds the baud rate set
  // through cs_.
  EXPECT_EQ(Class_ComSetting().GetComBaudRate(), 19200);
  EXPECT_EQ(state().EcrModel, "QUENTRA S3");

  // The operation objects of the thread work on it too: the port flag the connection keeps
  // there is what IsPortOpen reports, and no settings operation touches it.
  Class_IO io;
  // The flag is set directly because no port is opened, and SetDeviceDefaults leaves it as it is.
  state().PortIsOpen = true;
  cs_.SetDeviceDefaults("other");
  EXPECT_TRUE(io.IsPortOpen());
}

// Objects made on a context of their own share its record, and only that one; the default
// file paths follow the context's path style, so the Windows names show on any machine.
TEST_F(ComSettingTest, ObjectsOfAContextUseItsRecordAndPathStyle) {
  // The host carries its own settings record and the Windows path style, whatever the machine is.
  device::testing::ProcedureHost host(platform::kWindowsPathStyle);
  Class_ComSetting cs(host.ctx());
  cs.SetDeviceDefaults("C:\\data");
  EXPECT_EQ(host.settings.ErrorFilePath, "C:\\data\\SRW_ERR.TXT");
  EXPECT_TRUE(cs.SetErrorFilePath(""));
  EXPECT_EQ(host.settings.ErrorFilePath, "C:\\data\\SRW_ERR.TXT");
  cs.SetDeviceDefaults("");
  EXPECT_TRUE(cs.SetErrorFilePath(""));
  EXPECT_EQ(host.settings.ErrorFilePath, "\\SRW_ERR.TXT");  // the root of the current drive
  // A second object on the same context sees the port that the first object's defaults set.
  EXPECT_EQ(Class_ComSetting(host.ctx()).GetComPort(), 1);
  EXPECT_EQ(state().ComPort, 0);  // the thread's record is not the context's
  EXPECT_EQ(state().ErrorFilePath, "");
}

TEST_F(ComSettingTest, AnotherThreadHasItsOwnRecord) {
  cs_.SetDeviceDefaults("data");
  cs_.SetComBaudRate(19200);

  // These sentinels differ from the expected zero values, so the checks fail unless the thread ran
  // and read a zeroed record.
  std::int32_t seen_baud = -1;
  std::string seen_parity = "unset";
  std::int16_t seen_port = -1;
  // The join comes before the seen_ values are read, so the thread's writes are complete and
  // visible.
  std::thread([&] {
    Class_ComSetting theirs;
    seen_baud = theirs.GetComBaudRate();
    seen_parity = theirs.GetComParity();
    seen_port = theirs.GetComPort();
    theirs.SetDeviceDefaults("their data");
    theirs.SetComBaudRate(4800);
  }).join();

  EXPECT_EQ(seen_baud, 0);
  EXPECT_EQ(seen_parity, "");
  EXPECT_EQ(seen_port, 0);
  // The other thread's 4800 and "their data" went to its own record and never reach this one.
  EXPECT_EQ(cs_.GetComBaudRate(), 19200);
  EXPECT_EQ(state().LauncherDataDir, "data");
}

}  // namespace
}  // namespace zuv::driver
