// ZuvNolva itself, started as a host starts it, in a private program folder (ZUVNOLVA_HOME).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "launcher/test_support.h"
#include "platform/fake/recording_messages.h"
#include "platform/os_info.h"
#include "platform/path_style.h"
#include "platform/process.h"
#include "testing/run_program.h"

namespace zuv::launcher {
namespace {

namespace fs = std::filesystem;
using testing::Fields;
using testing::Mismatches;
using zuv::testing::ProgramRun;

class ZuvNolvaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("zuvnolva_e2e_" + std::to_string(std::random_device{}()));
    fs::create_directories(home_);
    // Where the system reports NT 6 (Windows without a compatibility manifest reports 6.2, and
    // so does Wine), the data folder is the common one, which the installation creates.
    data_dir_ = home();
    if (platform::IsOS_Vista()) {
      platform::RecordingMessages messages;
      data_dir_ = platform::Read_CSIDL_COMMON_APPDATA(messages) + sep_ + "ZUVNOLVA";
      fs::create_directories(data_dir_);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(home_ / name, std::ios::binary) << text;
  }

  ProgramRun Run(const std::vector<std::string>& args) {
    const std::string exe = platform::ProgramFolder() + sep_ + ZUVNOLVA_EXE_NAME;
    // ZuvNolva reads its command-line text itself: arguments reach it as written.
    zuv::testing::RunOptions options;
    options.env = {{"ZUVNOLVA_HOME", home()}, {"ZUVNOLVA_MESSAGES", "stderr"}};
    options.raw_command_line = true;
    ProgramRun run = zuv::testing::RunProgram(exe, args, options);
    EXPECT_EQ(run.failure, "");
    return run;
  }

  std::string home() const { return home_.string(); }
  std::string InHome(const std::string& name) const { return home() + sep_ + name; }

  const char sep_ = platform::NativePathStyle().separator;
  std::string data_dir_;
  fs::path home_;
};

TEST_F(ZuvNolvaTest, PrintConfigShowsTheStateARunWouldStartFrom) {
  Write("NOLVACNF.INI",
        "[NOLVACNF]\r\nVERSIONE=1\r\n"
        "[PARAMETRIECR]\r\nCOM=3 ' port\r\nBAUDRATE=19200\r\n"
        "[IOFILES]\r\nOUTFILE=Out.txt\r\n"
        "[CONFIGURAZIONE]\r\nATTESAOKMANUALE=SI\r\nTRACELOG=si\r\n"
        "[DOWNLOAD]\r\nTIPODATI=REPARTI\r\nTIPODATI=TUTTI\r\n"
        "[UPLOAD]\r\nTIPODATI=REPARTI\r\nTIPODATI=IVA\r\n");
  ProgramRun run = Run({"--print-config", "-E[download]", "-p[COM5]", "-I[in.txt]"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const bool upper = platform::NativePathStyle().upper_case_paths;
  auto fields = Fields(run.out);
  EXPECT_EQ(fields.size(), 58u);
  EXPECT_EQ(Mismatches(fields, {{"programDir", home()},
                                {"dataDir", data_dir_},
                                {"configFilePath", InHome("NOLVACNF.INI")},
                                {"cmdFunctions", "DOWNLOAD"},
                                {"forceDownload", "1"},
                                {"forcedMode", "1"},
                                {"cmdPort", "5"},
                                {"cmdInFile", data_dir_ + sep_ + (upper ? "IN.TXT" : "in.txt")},
                                {"COM", "3"},
                                {"BAUDRATE", "9600"},
                                {"PARITY", "N"},
                                {"DATABIT", "8"},
                                {"STOPBIT", "1"},
                                {"OUTFILE", data_dir_ + sep_ + (upper ? "OUT.TXT" : "Out.txt")},
                                {"ERRFILE", data_dir_ + sep_ + "SRW_ERR.TXT"},
                                {"ATTESAOKMANUALE", "0"},
                                {"TRACELOG", "1"},
                                {"REPARTI", "1"},
                                {"DINAMICI", "1"},
                                {"STATICI", "1"},
                                {"uploadList", "REPARTI,IVA"}}),
            "");
}

TEST_F(ZuvNolvaTest, AConfigurationNamedOnTheCommandLine) {
  Write("NOLVACNF.INI", "[PARAMETRIECR]\r\nCOM=3\r\n");
  Write("Other.ini", "[PARAMETRIECR]\r\nCOM=4\r\n");
  ProgramRun run = Run({"--print-config", "-C[\"" + InHome("Other.ini") + "\"]"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Mismatches(Fields(run.out), {{"COM", "4"}}), "");
}

TEST_F(ZuvNolvaTest, NoConfigurationFileEndsAtOnceWithAMessage) {
  ProgramRun run = Run({"--print-config"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("File di configurazione: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("NOLVACNF.INI --> INESISTENTE"), std::string::npos) << run.err;
}

TEST_F(ZuvNolvaTest, PrintConfigDeletesNothing) {
  Write("NOLVACNF.INI", "[IOFILES]\r\nERRFILE=MyErr.txt\r\n");
  Write("SRW_ERR.TXT", "old");
  Write("ENDNOLVA.TXT", "old");
  Write("MyErr.txt", "old");
  ASSERT_EQ(Run({"--print-config"}).exit_code, 0);
  EXPECT_TRUE(fs::exists(home_ / "SRW_ERR.TXT"));
  EXPECT_TRUE(fs::exists(home_ / "ENDNOLVA.TXT"));
  EXPECT_TRUE(fs::exists(home_ / "MyErr.txt"));
}

TEST_F(ZuvNolvaTest, WithoutPrintConfigNothingRuns) {
  Write("NOLVACNF.INI", "[DOWNLOAD]\r\nTIPODATI=IVA\r\n");
  Write("SRW_ERR.TXT", "old");
  ProgramRun run = Run({"-E[DOWNLOAD]"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("non e' ancora disponibile"), std::string::npos) << run.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(home_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NOLVACNF.INI", "SRW_ERR.TXT"}));
}

TEST_F(ZuvNolvaTest, Help) {
  ProgramRun run = Run({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("--print-config"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace zuv::launcher
