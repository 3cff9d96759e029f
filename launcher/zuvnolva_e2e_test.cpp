// ZuvNolva itself, started as a host starts it, in a private program folder (ZUVNOLVA_HOME).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "emulator/register_image.h"
#include "launcher/process_guard.h"
#include "launcher/testing/driver_reachable.h"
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

// The lines of a file, without their CR LF ends; empty when it does not exist.
std::vector<std::string> FileLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_FALSE(line.empty() || line.back() != '\r') << path << ": line without CR LF: " << line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The texts of journal lines, after their "YYYYMMDD_HHMMSS : " stamps.
std::vector<std::string> Unstamped(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.size() >= 18 && line[8] == '_' && line.compare(15, 3, " : ") == 0) << line;
    out.push_back(line.size() >= 18 ? line.substr(18) : line);
  }
  return out;
}

class ZuvNolvaRunTest : public ZuvNolvaTest {
 protected:
  void SetUp() override {
    ZuvNolvaTest::SetUp();
    reachable_ = testing::DriverLibraryReachable();
    // Where the data folder is the system's common one (Windows), it starts empty for each run.
    if (fs::path(data_dir_) != home_)
      for (const auto& entry : fs::directory_iterator(data_dir_)) fs::remove_all(entry.path());
  }
  void WriteData(const std::string& name, const std::string& text) {
    std::ofstream(Data(name), std::ios::binary) << text;
  }
  void NeedsDriver() {
    if (!reachable_) GTEST_SKIP() << "Zuv_WM_DLL is not registered";
  }
  bool reachable_ = true;
  ProgramRun RunOn(const std::string& port, const std::vector<std::string>& args = {}) {
    const std::string exe = platform::ProgramFolder() + sep_ + ZUVNOLVA_EXE_NAME;
    zuv::testing::RunOptions options;
    options.env = {{"ZUVNOLVA_HOME", home()}, {"ZUVNOLVA_MESSAGES", "stderr"}, {"ZUVNOLVA_COM1", port}};
    options.raw_command_line = true;
    return zuv::testing::RunProgram(exe, args, options);
  }
  fs::path Data(const std::string& name) const { return fs::path(data_dir_) / name; }
};

TEST_F(ZuvNolvaRunTest, AutomaticRunOnTheEmulatorWritesJournalsAndEndMarker) {
  Write("NOLVACNF.INI",
        "[PARAMETRIECR]\r\nCOM=1\r\n"
        "[CONFIGURAZIONE]\r\nTRACELOG=SI\r\n"
        "[DOWNLOAD]\r\nTIPODATI=IVA\r\nTIPODATI=REPARTI\r\n"
        "[FUNZIONI]\r\nLETTURACHIUSURAFISCALE=SI\r\n"
        "[GIORNALEELETTRONICO]\r\nDFGEDATAINIZ=01032024\r\nDFGEDATAFINE=05032024\r\n");
  WriteData("SRW_ERR.TXT", "old errors");
  WriteData("ENDNOLVA.TXT", "old marker");
  NeedsDriver();
  if (IsSkipped()) return;  // GTEST_SKIP in a helper leaves only the helper
  ProgramRun run = RunOn("emu:");
  ASSERT_EQ(run.failure, "");
  const std::string dir = data_dir_ + sep_;
  // Whichever of the driver's procedures work today, the order, codes, labels and paths are fixed.
  std::vector<std::string> marker = FileLines(Data("ENDNOLVA.TXT"));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"2|REPORT_DOWN|IVA|", "|" + dir + "SRW_TOTIVA.TXT"},
      {"1|REPORT_DOWN|REPARTI|", "|" + dir + "SRW_TOTREPARTI.TXT"},
      {"301|FUNZIONE|LETTURA CHIUSURA FISCALE|", "|" + dir + "SRW_FISC.TXT"},
      {"200|REPORT_DGFE|DGFE_X_DATE|", "|" + dir + "DFGE_20240301_20240305.txt"},
  };
  ASSERT_EQ(marker.size(), want.size() + 1) << run.err;
  bool all_ok = true;
  std::vector<std::string> trace_results;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const std::string& line = marker[i];
    const bool ok = line == want[i].first + "OK" + want[i].second;
    EXPECT_TRUE(ok || line == want[i].first + "NOTOK" + want[i].second) << line;
    all_ok = all_ok && ok;
  }
  EXPECT_EQ(marker.back(), "ENDNOLVA");
  EXPECT_EQ(run.exit_code, all_ok ? 0 : 3) << run.err;
  EXPECT_FALSE(fs::exists(Data("SRW_ERR.TXT"))) << "connected: no error line, and the old journal is gone";
  for (const auto& entry : fs::directory_iterator(data_dir_))  // no temporary file of the marker left
    EXPECT_NE(entry.path().filename().string().rfind("ENDNOLVA.TXT.", 0), 0u) << entry.path();
  const std::vector<std::string> trace = Unstamped(FileLines(Data("SRW_LOG.TXT")));
  ASSERT_EQ(trace.size(), 6u);
  EXPECT_EQ(trace.front(), "STATUS: START CONNECTION");
  EXPECT_EQ(trace[1].rfind("REPORT_DOWN : IVA = ", 0), 0u) << trace[1];
  EXPECT_EQ(trace.back(), "STATUS: END CONNECTION");
}

TEST_F(ZuvNolvaRunTest, RegisterThatCannotBeReachedGivesErr02) {
  Write("NOLVACNF.INI", "[DOWNLOAD]\r\nTIPODATI=IVA\r\n[CONFIGURAZIONE]\r\nTRACELOG=SI\r\n");
  ProgramRun run = RunOn(home() + sep_ + "no-such-device");
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_EQ(FileLines(Data("ENDNOLVA.TXT")), std::vector<std::string>{"ENDNOLVA"});
  EXPECT_EQ(Unstamped(FileLines(Data("SRW_ERR.TXT"))),
            std::vector<std::string>{"ERR 02: CONNESSIONE NON AVVENUTA"});
  // Without the driver the run ends before it would connect: no closing line.
  std::vector<std::string> trace{"STATUS: CONNECTION FAILURE"};
  if (reachable_) trace.push_back("STATUS: END CONNECTION");
  EXPECT_EQ(Unstamped(FileLines(Data("SRW_LOG.TXT"))), trace);
}

// Linux without a display: no window can be shown. (The window itself is tested under Xvfb,
// launcher/gtk/window_test.sh.)
TEST_F(ZuvNolvaRunTest, ManualModeWithoutADisplaySaysSoAndWritesTheEndMarker) {
  if (sep_ == '\\') GTEST_SKIP() << "Windows always has its desktop";
  Write("NOLVACNF.INI", "[CONFIGURAZIONE]\r\nATTESAOKMANUALE=SI\r\n[DOWNLOAD]\r\nTIPODATI=IVA\r\n");
  WriteData("SRW_ERR.TXT", "old");
  zuv::testing::RunOptions options;
  options.env = {{"ZUVNOLVA_HOME", home()}, {"ZUVNOLVA_COM1", "emu:"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
  ProgramRun run = zuv::testing::RunProgram(platform::ProgramFolder() + sep_ + ZUVNOLVA_EXE_NAME, {}, options);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("ATTESAOKMANUALE"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("DISPLAY"), std::string::npos) << run.err;
  EXPECT_EQ(FileLines(Data("ENDNOLVA.TXT")), std::vector<std::string>{"ENDNOLVA"});
  EXPECT_FALSE(fs::exists(Data("SRW_ERR.TXT")));
}

TEST_F(ZuvNolvaRunTest, StartupThatEndsAtOnceWritesNothing) {
  ProgramRun run = RunOn("emu:");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_FALSE(fs::exists(Data("ENDNOLVA.TXT")));
}

TEST_F(ZuvNolvaRunTest, ASecondLauncherLeavesTheFirstOnesFilesAlone) {
  Write("NOLVACNF.INI", "[DOWNLOAD]\r\nTIPODATI=IVA\r\n");
  WriteData("SRW_ERR.TXT", "the first run's errors");
  WriteData("ENDNOLVA.TXT", "the first run's marker");
  bool busy = false;
  std::string error;
  auto first = LockDataFolder(data_dir_, sep_, &busy, &error);  // as a running launcher holds it
  ASSERT_TRUE(first) << error;
  ProgramRun run = RunOn("emu:");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("Un altro ZuvNolva"), std::string::npos) << run.err;
  EXPECT_EQ(Slurp(Data("SRW_ERR.TXT")), "the first run's errors");
  EXPECT_EQ(Slurp(Data("ENDNOLVA.TXT")), "the first run's marker");
  first.reset();
  const int code = RunOn("emu:").exit_code;
  EXPECT_TRUE(code == 0 || code == 3) << code << ": free again once the first one ends";
  EXPECT_EQ(FileLines(Data("ENDNOLVA.TXT")).back(), "ENDNOLVA");
}

// A data folder restored from a backup (or copied to a second PC on the same register) brings
// back an older record of once-only acts, whose next request ids the register has used since.
// The Z after it makes its closure and reads OK: never OK without a closure.
TEST_F(ZuvNolvaRunTest, AZAfterARestoredOnceRecordMakesItsClosure) {
  NeedsDriver();
  if (IsSkipped()) return;
  Write("NOLVACNF.INI", "[FUNZIONI]\r\nCHIUSURAFISCALE=SI\r\n");
  const fs::path image = Data("register.json");
  std::ofstream(image, std::ios::binary) << emulator::DefaultImageJson();
  auto closures = [&] {
    std::string error;
    auto img = emulator::LoadImage(image.string(), &error);
    EXPECT_TRUE(img) << error;
    return img ? img->counters.closures : -1;
  };
  auto z = [&] {
    ProgramRun run = RunOn("emu+save:" + image.string());
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(FileLines(Data("ENDNOLVA.TXT")),
              (std::vector<std::string>{"300|FUNZIONE|LETTURA CHIUSURA FISCALE|OK", "ENDNOLVA"}));
  };
  const std::int64_t start = closures();
  z();
  EXPECT_EQ(closures(), start + 1);
  const std::string backup = Slurp(Data("DLLNOLVA_ONCE.TXT"));
  ASSERT_NE(backup, "");
  z();
  EXPECT_EQ(closures(), start + 2);
  WriteData("DLLNOLVA_ONCE.TXT", backup);  // restored
  z();
  EXPECT_EQ(closures(), start + 3);
  z();
  EXPECT_EQ(closures(), start + 4);
}

// Garbage in the once-only record, or a folder of its name, would stop every Z for good: it is
// set aside, the error journal says so, and the Z is made.
TEST_F(ZuvNolvaRunTest, AZWithAnUnreadableOnceRecordSetsItAsideSaysSoAndCloses) {
  NeedsDriver();
  if (IsSkipped()) return;
  Write("NOLVACNF.INI", "[FUNZIONI]\r\nCHIUSURAFISCALE=SI\r\n");
  const fs::path image = Data("register.json");
  std::ofstream(image, std::ios::binary) << emulator::DefaultImageJson();
  const fs::path record = Data("DLLNOLVA_ONCE.TXT");
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "folder" : "garbage");
    if (folder) {
      fs::create_directory(record);
    } else {
      WriteData("DLLNOLVA_ONCE.TXT", "garbage\r\n");
    }
    ProgramRun run = RunOn("emu+save:" + image.string());
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(FileLines(Data("ENDNOLVA.TXT")),
              (std::vector<std::string>{"300|FUNZIONE|LETTURA CHIUSURA FISCALE|OK", "ENDNOLVA"}));
    const fs::path aside = Data(folder ? "DLLNOLVA_ONCE.TXT.bad-2" : "DLLNOLVA_ONCE.TXT.bad-1");
    EXPECT_TRUE(folder ? fs::is_directory(aside) : Slurp(aside) == "garbage\r\n") << aside;
    EXPECT_TRUE(fs::is_regular_file(record));
    const std::vector<std::string> errors = FileLines(Data("SRW_ERR.TXT"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(record.string() + ": ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("set aside as " + aside.string()), std::string::npos) << errors[0];
    fs::remove(record);
  }
}

TEST_F(ZuvNolvaTest, Help) {
  ProgramRun run = Run({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("--print-config"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace zuv::launcher
