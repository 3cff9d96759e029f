/*
 * Tests start-up against in-memory files, recorded messages and a fake clock. The fixture's fields
 * describe the machine: vista_ picks the common data folder, common_ is that folder or empty, and
 * serial_ is what the driver's defaults return. Start rebuilds the state and environment from
 * these fields on each call, so one test can start several times. Checks compare named state
 * fields to expected text through Mismatches, where an empty string means every field matched.
 */
#include "launcher/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/testing/test_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/memory_files.h"
#include "platform/fake/recording_messages.h"

namespace zuv::launcher {
namespace {

using platform::kPosixPathStyle;
using platform::kWindowsPathStyle;
using platform::PathStyle;
using testing::Expected;
using testing::Fields;
using testing::Mismatches;

constexpr const char* kProgram = "C:\\PROG";
constexpr const char* kCommon = "C:\\PD";
// The common folder joined with ZUVNOLVA, which is where ResolveDataDir puts data when vista_ is
// true.
constexpr const char* kVistaData = "C:\\PD\\ZUVNOLVA";

// Start-up on a machine given by the fixture's fields.
class StartupTest : public ::testing::Test {
 protected:
  bool Start(const std::string& tail, const PathStyle& style = kWindowsPathStyle) {
    state_ = LauncherState{};
    // Each call resets the state, so values from an earlier Start in the same test never carry
    // over; the program folder follows the path style.
    state_.programDir = style.separator == '\\' ? kProgram : "/opt/zuv";
    StartupEnvironment env{
        files_,
        messages_,
        clock_,
        style,
        [this] { return vista_; },
        [this] {
          // Mimics the real lookup, which tells the user before returning an empty folder.
          if (common_.empty()) messages_.ShowMessage("Path non disponibile", kMessageTitle);
          return common_;
        },
        [this](const std::string& dataDir) {
          // Recorded so tests can check which folder the driver's defaults were asked for.
          defaults_asked_for_ = dataDir;
          return serial_;
        },
    };
    return PrepareLauncherState(state_, tail, env);
  }

  // The default text is a lone section header, so the file exists with no settings in it.
  void AddConfig(const std::string& path, const std::string& text = "[NOLVACNF]\r\n") {
    files_.contents[path] = text;
  }

  platform::MemoryFiles files_;
  platform::RecordingMessages messages_;
  platform::FakeClock clock_;
  bool vista_ = false;
  std::string common_ = kCommon;
  SerialDefaults serial_;
  std::string defaults_asked_for_;
  LauncherState state_;
};

TEST_F(StartupTest, WithoutCommandLineTheProgramFolderFileIsRead) {
  // No command line and vista_ false: the data folder equals the program folder, COM comes from
  // the file and the other serial values from SerialDefaults.
  AddConfig("C:\\PROG\\NOLVACNF.INI", "[PARAMETRIECR]\r\nCOM=3\r\n");
  ASSERT_TRUE(Start(""));
  EXPECT_EQ(Mismatches(Fields(state_), {{"programDir", kProgram},
                                        {"dataDir", kProgram},
                                        {"configFilePath", "C:\\PROG\\NOLVACNF.INI"},
                                        {"COM", "3"},
                                        {"BAUDRATE", "9600"},
                                        {"PARITY", "N"},
                                        {"DATABIT", "8"},
                                        {"STOPBIT", "1"},
                                        {"OUTFILE", "C:\\PROG\\SRW_OUT.TXT"},
                                        {"LOGFILE", "C:\\PROG\\SRW_LOG.TXT"},
                                        {"traceLogPath", "C:\\PROG\\SRW_LOG.TXT"},
                                        {"ERRFILE", "C:\\PROG\\SRW_ERR.TXT"},
                                        {"FISCFILE", "C:\\PROG\\SRW_FISC.TXT"},
                                        {"INFILE", ""}}),
            "");
  EXPECT_EQ(defaults_asked_for_, kProgram);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(StartupTest, TheDriverDefaultsComeBeforeTheFile) {
  // Driver defaults 3, 4800, E, 7, 2 with only BAUDRATE in the file: the result keeps four driver
  // values and takes 1200 from the file.
  serial_ = SerialDefaults{3, 4800, "E", 7, 2};
  AddConfig("C:\\PROG\\NOLVACNF.INI", "[PARAMETRIECR]\r\nBAUDRATE=1200\r\n");
  ASSERT_TRUE(Start(""));
  EXPECT_EQ(Mismatches(Fields(state_), {{"COM", "3"}, {"BAUDRATE", "1200"}, {"PARITY", "E"},
                                        {"DATABIT", "7"}, {"STOPBIT", "2"}}),
            "");
}

// Where the configuration file is looked for, by what exists on the machine.
TEST_F(StartupTest, ConfigurationFileLookup) {
  struct Case {
    const char* name;
    std::string tail;
    std::vector<std::string> existing;
    const char* expected;  // nullptr: start-up ends with the message
  };
  // In the first case both files exist and the program folder wins because the initial path points
  // there; in the last case the message names the data folder's NOLVACNF.INI, the final candidate
  // tried.
  const std::vector<Case> cases = {
      {"program folder first", "", {"C:\\PROG\\NOLVACNF.INI", "C:\\PD\\ZUVNOLVA\\NOLVACNF.INI"},
       "C:\\PROG\\NOLVACNF.INI"},
      {"then the data folder", "", {"C:\\PD\\ZUVNOLVA\\NOLVACNF.INI"}, "C:\\PD\\ZUVNOLVA\\NOLVACNF.INI"},
      {"a -C name that exists as given", "-C[MY.INI]", {"MY.INI", "C:\\PD\\ZUVNOLVA\\MY.INI"}, "MY.INI"},
      {"a -C name missing as given is looked up in the data folder", "-C[MY.INI]",
       {"C:\\PD\\ZUVNOLVA\\MY.INI", "C:\\PD\\ZUVNOLVA\\NOLVACNF.INI"}, "C:\\PD\\ZUVNOLVA\\MY.INI"},
      {"a -C name found nowhere falls back to the data folder's NOLVACNF.INI", "-C[MY.INI]",
       {"C:\\PD\\ZUVNOLVA\\NOLVACNF.INI", "C:\\PROG\\NOLVACNF.INI"}, "C:\\PD\\ZUVNOLVA\\NOLVACNF.INI"},
      {"a -C path with a folder is not looked up in the data folder", "-C[C:\\X\\MY.INI]",
       {"C:\\PD\\ZUVNOLVA\\MY.INI", "C:\\PD\\ZUVNOLVA\\NOLVACNF.INI"}, "C:\\PD\\ZUVNOLVA\\NOLVACNF.INI"},
      {"a quoted -C path", "-C[\"C:\\X Y\\MY.INI\"]", {"C:\\X Y\\MY.INI"}, "C:\\X Y\\MY.INI"},
      {"a -C switch without ] is ignored", "-C[C:\\X\\MY.INI", {"C:\\X\\MY.INI", "C:\\PROG\\NOLVACNF.INI"},
       "C:\\PROG\\NOLVACNF.INI"},
      {"no file anywhere", "", {"C:\\PROG\\OTHER.INI"}, nullptr},
  };
  vista_ = true;
  files_.folders.insert(kVistaData);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files and messages are cleared for each case, while the data folder added above stays.
    files_.contents.clear();
    messages_.shown.clear();
    for (const auto& path : c.existing) AddConfig(path);
    bool ready = Start(c.tail);
    if (c.expected) {
      EXPECT_TRUE(ready);
      EXPECT_EQ(state_.configFilePath, c.expected);
      EXPECT_TRUE(messages_.shown.empty());
    } else {
      EXPECT_FALSE(ready);
      EXPECT_EQ(messages_.shown,
                std::vector<std::string>{"File di configurazione: C:\\PD\\ZUVNOLVA\\NOLVACNF.INI --> INESISTENTE"});
    }
  }
}

TEST_F(StartupTest, OnNt6TheDataFolderIsTheCommonApplicationDataFolder) {
  vista_ = true;
  files_.folders.insert(kVistaData);
  AddConfig("C:\\PROG\\NOLVACNF.INI");
  // A relative -I name ends up in the data folder, and the journal files move there too.
  ASSERT_TRUE(Start("-I[IN.TXT]"));
  EXPECT_EQ(Mismatches(Fields(state_), {{"dataDir", kVistaData},
                                        {"OUTFILE", "C:\\PD\\ZUVNOLVA\\SRW_OUT.TXT"},
                                        {"cmdInFile", "C:\\PD\\ZUVNOLVA\\IN.TXT"}}),
            "");
  EXPECT_EQ(defaults_asked_for_, kVistaData);
}

TEST_F(StartupTest, OnNt6AMissingDataFolderEndsStartUp) {
  vista_ = true;
  AddConfig("C:\\PROG\\NOLVACNF.INI");
  // The common folder is available but its ZUVNOLVA folder is not in files_.folders, so
  // ResolveDataDir stops before the configuration file is looked at.
  EXPECT_FALSE(Start(""));
  EXPECT_EQ(messages_.shown, std::vector<std::string>{"C:\\PD\\ZUVNOLVA : DIR NON ESISTENTE"});
}

TEST_F(StartupTest, WithoutCommonFolderTheProgramFolderMustExist) {
  vista_ = true;
  common_.clear();
  AddConfig("C:\\PROG\\NOLVACNF.INI");
  EXPECT_FALSE(Start(""));
  // Two messages in order: the lookup's own, then the existence check on the program folder used
  // as fallback.
  EXPECT_EQ(messages_.shown,
            (std::vector<std::string>{"Path non disponibile", "C:\\PROG : DIR NON ESISTENTE"}));

  messages_.shown.clear();
  // Once the program folder exists, the same fallback lets start-up continue.
  files_.folders.insert(kProgram);
  ASSERT_TRUE(Start(""));
  EXPECT_EQ(state_.dataDir, kProgram);
}

TEST_F(StartupTest, ForcedFunctionsOverrideManualMode) {
  AddConfig("C:\\PROG\\NOLVACNF.INI", "[CONFIGURAZIONE]\r\nATTESAOKMANUALE=SI\r\n");
  // download and azzfisc set forced mode, which clears ATTESAOKMANUALE even though the file sets
  // it; STAMPA below leaves the file's value in place.
  ASSERT_TRUE(Start("-E[download,azzfisc]"));
  EXPECT_EQ(Mismatches(Fields(state_), {{"ATTESAOKMANUALE", "0"},
                                        {"forceDownload", "1"},
                                        {"forceFiscalClosure", "1"},
                                        {"forcedMode", "1"}}),
            "");
  ASSERT_TRUE(Start("-E[STAMPA]"));
  EXPECT_TRUE(state_.options.ATTESAOKMANUALE);
}

TEST_F(StartupTest, AnUnreadableFileIsReportedAndStartUpGoesOnWithTheDefaults) {
  AddConfig("C:\\PROG\\NOLVACNF.INI", "[PARAMETRIECR]\r\nCOM=3\r\n");
  // The file exists but cannot be read, so COM keeps the driver default 1 and start-up still
  // succeeds.
  files_.unreadable.insert("C:\\PROG\\NOLVACNF.INI");
  ASSERT_TRUE(Start(""));
  EXPECT_EQ(state_.COM, 1);
  ASSERT_EQ(messages_.shown.size(), 1u);
  // rfind at position 0 checks only that the message starts with this text.
  EXPECT_EQ(messages_.shown[0].rfind("File di configurazione: C:\\PROG\\NOLVACNF.INI --> NON LEGGIBILE", 0), 0u)
      << messages_.shown[0];
}

TEST_F(StartupTest, DeletesNoFile) {
  AddConfig("C:\\PROG\\NOLVACNF.INI", "[IOFILES]\r\nERRFILE=C:\\E\\ERR.TXT\r\n");
  files_.contents["C:\\PROG\\SRW_ERR.TXT"] = "old";
  files_.contents["C:\\PROG\\ENDNOLVA.TXT"] = "old";
  files_.contents["C:\\E\\ERR.TXT"] = "old";
  ASSERT_TRUE(Start(""));
  // Four entries before and after: the configuration file and three old files, so nothing was
  // removed or added.
  EXPECT_EQ(files_.contents.size(), 4u);
}

TEST_F(StartupTest, PosixPathsUseSlashes) {
  // Both files sit in the program folder, which is also the data folder since vista_ is false; a
  // relative OUTFILE is placed there.
  AddConfig("/opt/zuv/NOLVACNF.INI", "[IOFILES]\r\nOUTFILE=Out.txt\r\n");
  AddConfig("/opt/zuv/My.ini", "[IOFILES]\r\nOUTFILE=Mine.txt\r\n");
  ASSERT_TRUE(Start("", kPosixPathStyle));
  EXPECT_EQ(Mismatches(Fields(state_), {{"configFilePath", "/opt/zuv/NOLVACNF.INI"},
                                        {"OUTFILE", "/opt/zuv/Out.txt"},
                                        {"ERRFILE", "/opt/zuv/SRW_ERR.TXT"}}),
            "");
  // A bare -C name is joined with '/' to the data folder.
  ASSERT_TRUE(Start("-C[My.ini]", kPosixPathStyle));
  EXPECT_EQ(Mismatches(Fields(state_), {{"configFilePath", "/opt/zuv/My.ini"}, {"OUTFILE", "/opt/zuv/Mine.txt"}}),
            "");
  // A name of another letter case is another file.
  ASSERT_TRUE(Start("-C[my.ini]", kPosixPathStyle));
  EXPECT_EQ(state_.configFilePath, "/opt/zuv/NOLVACNF.INI");
}

TEST(ChooseProgramDirTest, HomeOverridesTheExecutableFolder) {
  const auto& win = kWindowsPathStyle;
  const auto& posix = kPosixPathStyle;
  EXPECT_EQ(ChooseProgramDir(std::nullopt, "/opt/zuv/bin", posix), "/opt/zuv/bin");
  // An empty home is treated like a missing one.
  EXPECT_EQ(ChooseProgramDir(std::string(), "/opt/zuv/bin", posix), "/opt/zuv/bin");
  EXPECT_EQ(ChooseProgramDir(std::string("/tmp/h/"), "/opt/zuv/bin", posix), "/tmp/h");
  // A lone "/" survives because trailing separators are dropped only while more than one character
  // remains.
  EXPECT_EQ(ChooseProgramDir(std::string("/"), "/opt", posix), "/");
  EXPECT_EQ(ChooseProgramDir(std::string("C:\\Z\\"), "C:\\P", win), "C:\\Z");
  EXPECT_EQ(ChooseProgramDir(std::nullopt, "C:\\P", win), "C:\\P");
}

}  // namespace
}  // namespace zuv::launcher
