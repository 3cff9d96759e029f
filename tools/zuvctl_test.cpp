// The real zuvctl program, started as a separate process the way a user or script runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/testing/run_zuvctl.h"

namespace zuv::tools {
namespace {


// Each call is the words up to the next ":" word, and each prints one "Name=result" line in order,
// with an empty result for a setter. GetComPort reads 1 here after SetDeviceDefaults, but 0 in the
// last test, where no defaults were set.
TEST(ZuvctlTest, RunsASequenceOfCalls) {
  ProgramRun run = RunZuvctl({"SetDeviceDefaults", "data", ":", "GetComPort", ":", "GetDeviceVersion", ":", "IsPortOpen"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "SetDeviceDefaults=\nGetComPort=1\nGetDeviceVersion=Zuv_WM_DLL versione \"Varnholt Quentra\" - Rel.: 1.0.0.2\n"
            "IsPortOpen=False\n");
  EXPECT_EQ(run.err, "");
}

// Quotes, a trailing backslash, an empty word, the Integer minimum and a non-ASCII byte each
// round-trip through a setter and getter. DoDeviceGenericCommand also prints its written parameter
// as "DoDeviceGenericCommand.outstr=". Standard error is not compared because that operation is in
// kNoDeviceAction, so it prints a reason there.
TEST(ZuvctlTest, WordsArriveUnchangedAndWrittenParametersPrint) {
  ProgramRun run = RunZuvctl({"GetComParity", ":", "SetComParity", "a \"b\" c\\", ":", "GetComParity", ":", "SetComParity",
                           "", ":", "GetComParity", ":", "SetComBaudRate", "-2147483648", ":", "GetComBaudRate", ":",
                           "DoDeviceGenericCommand", "cmd", ":", "SetLauncherDirPath", "", ":", "SetEcrType",
                           "caff\xE8", ":", "SetComParity", "caff\xE8", ":", "GetComParity"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "GetComParity=\nSetComParity=\nGetComParity=a \"b\" c\\\nSetComParity=\nGetComParity=\n"
            "SetComBaudRate=\nGetComBaudRate=-2147483648\n"
            "DoDeviceGenericCommand=False\nDoDeviceGenericCommand.outstr=\nSetLauncherDirPath=True\n"
            "SetEcrType=\nSetComParity=\nGetComParity=caff\xE8\n");  // Windows-1252 bytes as stored
}

// The whole line is checked before any call runs. Each case exits 2 with nothing on standard
// output: an unknown name, a value outside Integer, a missing argument (reported with the
// operation's signature), a non-Boolean word, a read-only property, or no words at all.
TEST(ZuvctlTest, MalformedLineExitsTwoBeforeAnyCall) {
  struct Case {
    std::vector<std::string> args;
    std::string in_message;
  };
  const Case cases[] = {
      {{"SetDeviceDefaults", "data", ":", "GetComPort", ":", "OpenPort", "1"}, "unknown operation 'OpenPort'"},
      {{"GetComPort", ":", "SetComDataBit", "40000"}, "SetComDataBit: argument numDataBit: '40000' is not an Integer"},
      {{"GetComPort", ":", "GetDeviceFiscalData"}, "GetDeviceFiscalData InAppend:Boolean -> Boolean"},
      {{"GetComPort", ":", "SetClientUSBActive", "si"}, "'si' is not a Boolean"},
      {{"Corvix.Let.ECRModel", "x"}, "zuvctl: Corvix.Let.ECRModel: ECRModel is a read-only property of CorvixCtl"},
      {{"Corvix.Let.OcxVersione", "x"}, "OcxVersione is a read-only property"},
      {{}, "no call"},
  };
  // The trace names the expected message, so a failure shows which case broke.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in_message);
    ProgramRun run = RunZuvctl(c.args);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");  // not even the valid calls before the fault ran
    EXPECT_NE(run.err.find(c.in_message), std::string::npos) << run.err;
  }
}

// Help prints each class as a heading line, then one indented line per operation in the form "Name
// Param:Type -> ResultType".
TEST(ZuvctlTest, HelpListsTheOperations) {
  ProgramRun run = RunZuvctl({"--help"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("\nClass_ComSetting:\n  GetComPort -> Integer\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nClass_IO:\n  OpenDevice ComPort:Integer -> Boolean\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  ResetAllArticlesFile EcrNum:String -> Boolean\n"), std::string::npos);
}

// An operation without a device action answers False and says so; the run goes on.
TEST(ZuvctlTest, AnOperationWithoutDeviceActionSaysWhyItAnswersFalse) {
  // The no-action reason goes only to standard error, and the exit status stays 0. The next call
  // still runs after the False.
  ProgramRun run = RunZuvctl({"ResetAllArticlesFile", "1", ":", "GetComPort"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "ResetAllArticlesFile=False\nGetComPort=0\n");
  EXPECT_EQ(run.err,
            "zuvctl: ResetAllArticlesFile: this register has no device action for this operation: nothing was done\n");
}

}  // namespace
}  // namespace zuv::tools
