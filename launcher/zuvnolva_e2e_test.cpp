// ZuvNolva itself, started as a host starts it, in a private program folder (ZUVNOLVA_HOME).
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#undef LoadImage  // windows.h's name for LoadImageA/W hides the emulator's
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "emulator/register_image.h"
#include "launcher/process_guard.h"
#include "launcher/testing/driver_reachable.h"
#include "launcher/testing/test_support.h"
#include "platform/fake/recording_messages.h"
#include "platform/os_info.h"
#include "platform/path_style.h"
#include "platform/process.h"
#include "platform/user_messages.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace zuv::launcher {
namespace {

namespace fs = std::filesystem;
using testing::Fields;
using testing::Mismatches;
using zuv::testing::ProgramRun;

class ZuvNolvaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Where the system reports NT 6 (Windows without a compatibility manifest reports 6.2, and
    // so does Wine), the data folder is the common one, which the installation creates.
    data_dir_ = home();
    if (platform::IsOS_Vista()) {
      platform::RecordingMessages messages;
      data_dir_ = platform::Read_CSIDL_COMMON_APPDATA(messages) + sep_ + "ZUVNOLVA";
      fs::create_directories(data_dir_);
    }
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
  zuv::testing::TempFolder temp_;
  const fs::path& home_ = temp_.path();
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

// Notepad's "Unicode" (UTF-16 LE with its mark): read as the same text in Windows-1252.
TEST_F(ZuvNolvaTest, AUtf16ConfigurationIsRead) {
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[DOWNLOAD]\r\nTIPODATI=IVA\r\n[IOFILES]\r\nOUTFILE=Z:/tmp/out1.txt\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  Write("NOLVACNF.INI", utf16);
  ProgramRun run = Run({"--print-config"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto fields = Fields(run.out);
  EXPECT_EQ(Mismatches(fields, {{"IVA", "1"}}), "");
  // The comment rule cuts the Windows path at its "/": --print-config marks what is left.
  if (sep_ == '\\') {
    EXPECT_NE(run.out.find("\nconfigWarning=File di configurazione: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("OUTFILE=Z:/tmp/out1.txt --> PERCORSO NON UTILIZZABILE"), std::string::npos) << run.out;
  }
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
  // The built-in register image gives every function its file: each one OK, and exit status 0.
  EXPECT_EQ(FileLines(Data("ENDNOLVA.TXT")), (std::vector<std::string>{
                                                "2|REPORT_DOWN|IVA|OK|" + dir + "SRW_TOTIVA.TXT",
                                                "1|REPORT_DOWN|REPARTI|OK|" + dir + "SRW_TOTREPARTI.TXT",
                                                "301|FUNZIONE|LETTURA CHIUSURA FISCALE|OK|" + dir + "SRW_FISC.TXT",
                                                "200|REPORT_DGFE|DGFE_X_DATE|OK|" + dir + "DFGE_20240301_20240305.txt",
                                                "ENDNOLVA",
                                            }))
      << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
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
  // The driver says why (its lines are not stamped) before the launcher's line, which also
  // reaches standard error.
  const std::vector<std::string> errors = FileLines(Data("SRW_ERR.TXT"));
  ASSERT_EQ(errors.size(), reachable_ ? 2u : 1u);
  EXPECT_EQ(Unstamped({errors.back()}), std::vector<std::string>{"ERR 02: CONNESSIONE NON AVVENUTA"});
  if (reachable_) {
    EXPECT_EQ(errors[0].rfind("COM1: APERTURA NON RIUSCITA: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("no-such-device"), std::string::npos) << errors[0];
  }
  EXPECT_NE(run.err.find("ERR 02: CONNESSIONE NON AVVENUTA"), std::string::npos) << run.err;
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

// Without a desktop every message reaches standard error, with no ZUVNOLVA_MESSAGES, and the
// manual mode's one is worded for the system.
TEST_F(ZuvNolvaRunTest, WithoutADesktopEveryMessageGoesToStandardError) {
  if (sep_ == '\\' && platform::DesktopAvailable()) GTEST_SKIP() << "a desktop would show message boxes";
  auto run_plain = [&] {
    zuv::testing::RunOptions options;
    // The Windows tests run with ZUVNOLVA_MESSAGES=stderr: not this one.
    options.env = {{"ZUVNOLVA_HOME", home()}, {"ZUVNOLVA_COM1", "emu:"}, {"ZUVNOLVA_MESSAGES", ""},
                   {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    options.raw_command_line = true;
    return zuv::testing::RunProgram(platform::ProgramFolder() + sep_ + ZUVNOLVA_EXE_NAME, {}, options);
  };
  // No configuration file.
  ProgramRun run = run_plain();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("NOLVACNF.INI --> INESISTENTE"), std::string::npos) << run.err;

  // Manual mode with no window.
  Write("NOLVACNF.INI", "[CONFIGURAZIONE]\r\nATTESAOKMANUALE=SI\r\n");
  run = run_plain();
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("ATTESAOKMANUALE"), std::string::npos) << run.err;
  if (sep_ == '\\') {
    EXPECT_EQ(run.err.find("DISPLAY"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("desktop"), std::string::npos) << run.err;
  }

  // A second launcher in the same data folder.
  Write("NOLVACNF.INI", "[DOWNLOAD]\r\nTIPODATI=IVA\r\n");
  bool busy = false;
  std::string error;
  auto first = LockDataFolder(data_dir_, &busy, &error);
  ASSERT_TRUE(first) << error;
  run = run_plain();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("Un altro ZuvNolva"), std::string::npos) << run.err;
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
  auto first = LockDataFolder(data_dir_, &busy, &error);  // as a running launcher holds it
  ASSERT_TRUE(first) << error;
  ProgramRun run = RunOn("emu:");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("Un altro ZuvNolva"), std::string::npos) << run.err;
  EXPECT_EQ(Slurp(Data("SRW_ERR.TXT")), "the first run's errors");
  EXPECT_EQ(Slurp(Data("ENDNOLVA.TXT")), "the first run's marker");
  first.reset();
  // Free again once the first one ends: the run is whole (without the driver, ERR 02 and exit 3).
  EXPECT_EQ(RunOn("emu:").exit_code, reachable_ ? 0 : 3);
  std::vector<std::string> marker{"ENDNOLVA"};
  if (reachable_) marker.insert(marker.begin(), "2|REPORT_DOWN|IVA|OK|" + data_dir_ + sep_ + "SRW_TOTIVA.TXT");
  EXPECT_EQ(FileLines(Data("ENDNOLVA.TXT")), marker);
}

#if !defined(_WIN32) && defined(ZUVEMU_EXE_NAME)
// A program of this build started with args and this process's environment plus env; its
// standard output goes to out_fd when not -1. The process id, or -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, int out_fd = -1) {
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text(env);
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);  // the first of a name counts
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A SIGTERM in the middle of a run ends it through its interruption path: ERR 03, the end
// marker and exit status 3. The VAT download's file is a FIFO, so that the test learns that the
// run is in its first download without waiting for a time: the download opens it. The Z report
// after it takes the register seconds to print, so the run is still going when the signal
// arrives.
TEST_F(ZuvNolvaRunTest, ASigtermMidRunEndsWithErr03AndTheEndMarker) {
  NeedsDriver();
  if (IsSkipped()) return;
  int emu_out[2];
  ASSERT_EQ(::pipe(emu_out), 0);
  const pid_t emu = Spawn(platform::ProgramFolder() + sep_ + ZUVEMU_EXE_NAME,
                          {"-", "--listen", "127.0.0.1:0", "--report-ms", "3000"}, {}, emu_out[1]);
  ::close(emu_out[1]);
  ASSERT_GT(emu, 0);
  std::string ready;  // "zuvemu: ready on tcp:127.0.0.1:PORT"
  for (char c; ::read(emu_out[0], &c, 1) == 1 && c != '\n';) ready += c;
  ::close(emu_out[0]);
  const std::size_t at = ready.find("tcp:");
  ASSERT_NE(at, std::string::npos) << ready;

  Write("NOLVACNF.INI",
        "[CONFIGURAZIONE]\r\nTRACELOG=SI\r\n[DOWNLOAD]\r\nTIPODATI=IVA\r\n"
        "[FUNZIONI]\r\nLETTURACHIUSURAFISCALE=SI\r\n");
  const std::string vat_path = Data("SRW_TOTIVA.TXT").string();
  ASSERT_EQ(::mkfifo(vat_path.c_str(), 0600), 0);
  const pid_t launcher = Spawn(platform::ProgramFolder() + sep_ + ZUVNOLVA_EXE_NAME, {},
                               {"ZUVNOLVA_HOME=" + home(), "ZUVNOLVA_MESSAGES=stderr",
                                "ZUVNOLVA_COM1=" + ready.substr(at)});
  ASSERT_GT(launcher, 0);
  const int vat_fd = ::open(vat_path.c_str(), O_RDONLY);  // until the VAT download opens its file
  ASSERT_GE(vat_fd, 0);
  ASSERT_EQ(::kill(launcher, SIGTERM), 0);
  std::string vat;
  char buf[512];
  for (ssize_t n; (n = ::read(vat_fd, buf, sizeof buf)) > 0;) vat.append(buf, static_cast<std::size_t>(n));
  ::close(vat_fd);
  int status = 0;
  ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);
  ::kill(emu, SIGTERM);
  int emu_status = 0;
  ::waitpid(emu, &emu_status, 0);

  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal";
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(vat.rfind("DataCode|", 0), 0u) << "the download went on to its end: " << vat;
  const std::vector<std::string> marker = FileLines(Data("ENDNOLVA.TXT"));
  ASSERT_FALSE(marker.empty());
  EXPECT_EQ(marker.back(), "ENDNOLVA");
  EXPECT_EQ(Unstamped(FileLines(Data("SRW_ERR.TXT"))), std::vector<std::string>{"ERR 03: CONNESSIONE INTERROTTA"});
  const std::vector<std::string> trace = Unstamped(FileLines(Data("SRW_LOG.TXT")));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front(), "STATUS: START CONNECTION");
  EXPECT_EQ(trace.back(), "STATUS: CONNECTION INTERRUPTED");
}
#endif

// An end marker of an earlier run that cannot be removed (a folder of that name; on Windows a
// host that holds it open without sharing deletion) ends the process before any function,
// visibly: exit 3, the reason on standard error and in the error journal.
TEST_F(ZuvNolvaRunTest, EarlierMarkerThatCannotBeRemovedFailsVisibly) {
  Write("NOLVACNF.INI", "[DOWNLOAD]\r\nTIPODATI=IVA\r\n");
  struct Case {
    const char* name;
    std::function<std::function<void()>()> plant;  // returns what lets it go
  };
  std::vector<Case> cases = {{"a folder", [&] {
                                fs::create_directories(Data("ENDNOLVA.TXT"));
                                return std::function<void()>([&] { fs::remove_all(Data("ENDNOLVA.TXT")); });
                              }}};
#if defined(_WIN32)
  cases.push_back({"held open", [&] {
                     WriteData("ENDNOLVA.TXT", "2|REPORT_DOWN|IVA|OK\r\nENDNOLVA\r\n");
                     HANDLE h = ::CreateFileA(Data("ENDNOLVA.TXT").string().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                     EXPECT_NE(h, INVALID_HANDLE_VALUE);
                     return std::function<void()>([h] { ::CloseHandle(h); });
                   }});
#endif
  for (const Case& c : cases) {
    fs::remove(Data("SRW_ERR.TXT"));
    const std::function<void()> release = c.plant();
    ProgramRun run = RunOn("emu:");
    release();
    EXPECT_EQ(run.exit_code, 3) << c.name << run.err;
    const std::string line = "ERR 04: FILE NON CANCELLABILE: " + Data("ENDNOLVA.TXT").string();
    EXPECT_NE(run.err.find(line), std::string::npos) << c.name << run.err;
    const std::vector<std::string> journal = Unstamped(FileLines(Data("SRW_ERR.TXT")));
    EXPECT_EQ(journal.size(), 1u) << c.name;
    if (!journal.empty()) {
      EXPECT_EQ(journal[0].rfind(line, 0), 0u) << journal[0];
    }
  }
}

#if !defined(_WIN32)
// Links planted in the data folder (the lock file of earlier versions, a temporary file of the
// run) never make a file outside it, and go as links.
TEST_F(ZuvNolvaRunTest, LinksInTheDataFolderMakeNoFileOutsideIt) {
  Write("NOLVACNF.INI", "[CONFIGURAZIONE]\r\nCONVERSIONEOUTPUTINSL=SI\r\n[DOWNLOAD]\r\nTIPODATI=REPARTI\r\n");
  const zuv::testing::TempFolder outside_folder;
  const fs::path& outside = outside_folder.path();
  for (const char* name : {"ZUVNOLVA.LCK", "TMPDUMPSL.TXT", "TMPLOADCONV.TXT", "ENDNOLVA.TXT"})
    fs::create_symlink(outside / name, Data(name));
  ProgramRun run = RunOn("emu:");
  EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 3) << run.err;
  EXPECT_TRUE(fs::is_empty(outside)) << "a file was made through a link";
  for (const char* name : {"TMPDUMPSL.TXT", "TMPLOADCONV.TXT", "ENDNOLVA.TXT"})
    EXPECT_FALSE(fs::is_symlink(Data(name))) << name << " was left as a link";
  EXPECT_EQ(FileLines(Data("ENDNOLVA.TXT")).back(), "ENDNOLVA");
}

// A load file that is not a regular file (a FIFO with no writer, an endless device) is refused
// at once: the upload reads NOTOK and the run ends instead of waiting or filling the memory.
TEST_F(ZuvNolvaRunTest, LoadFileThatIsNotARegularFileIsRefused) {
  Write("NOLVACNF.INI", "[UPLOAD]\r\nTIPODATI=ARTICOLI\r\n");
  ASSERT_EQ(::mkfifo((home_ / "fifo.txt").c_str(), 0600), 0);
  for (const std::string& input : {(home_ / "fifo.txt").string(), std::string("/dev/zero")}) {
    ProgramRun run = RunOn("emu:", {"-I[" + input + "]"});
    EXPECT_EQ(run.exit_code, 3) << input << run.err;
    EXPECT_EQ(FileLines(Data("ENDNOLVA.TXT")),
              (std::vector<std::string>{"106|REPORT_UP|ARTICOLI|NOTOK|" + input, "ENDNOLVA"}))
        << input;
  }
}
#endif

// The data folder itself is the lock: however it is spelt, a second taker is told it is busy,
// and no file is made in it.
TEST(DataFolderLockTest, TheFolderItselfIsLockedWhateverItsSpelling) {
  const zuv::testing::TempFolder folder;
  const fs::path& dir = folder.path();
  const char sep = platform::NativePathStyle().separator;
  bool busy = false;
  std::string error;
  auto first = LockDataFolder(dir.string(), &busy, &error);
  ASSERT_TRUE(first) << error;
  auto second = LockDataFolder(dir.string() + sep + ".", &busy, &error);
  EXPECT_FALSE(second);
  EXPECT_TRUE(busy);
  EXPECT_NE(error.find(dir.string()), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(dir)) << "a lock file was made";
  first.reset();
  second = LockDataFolder(dir.string() + sep + ".", &busy, &error);
  EXPECT_TRUE(second) << error;
  second.reset();

  const std::string missing = (dir / "missing").string();
  EXPECT_FALSE(LockDataFolder(missing, &busy, &error));
  EXPECT_FALSE(busy);
  EXPECT_NE(error.find(missing), std::string::npos) << error;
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

// A register whose line drops every few dozen frames: the driver heals the line under the
// downloads, and the run repeats a function the heal could not save (the Z, the journal). The
// run ends as one over a sound line: every function OK with the same files, one closure.
TEST_F(ZuvNolvaRunTest, ARunOverALineThatKeepsDroppingEndsAsOverASoundOne) {
  NeedsDriver();
  if (IsSkipped()) return;
  Write("NOLVACNF.INI",
        "[PARAMETRIECR]\r\nCOM=1\r\n"
        "[CONFIGURAZIONE]\r\nTRACELOG=SI\r\n"
        "[DOWNLOAD]\r\nTIPODATI=IVA\r\nTIPODATI=REPARTI\r\n"
        "[FUNZIONI]\r\nCHIUSURAFISCALE=SI\r\n"
        "[GIORNALEELETTRONICO]\r\nDFGEDATAINIZ=01032024\r\nDFGEDATAFINE=05032024\r\n");
  const fs::path image = Data("register.json");
  auto closures = [&] {
    std::string error;
    auto img = emulator::LoadImage(image.string(), &error);
    EXPECT_TRUE(img) << error;
    return img ? img->counters.closures : -1;
  };
  const std::vector<std::string> files = {"SRW_TOTIVA.TXT", "SRW_TOTREPARTI.TXT", "DFGE_20240301_20240305.txt"};
  std::vector<std::string> reference;
  // 11 frames: the journal loses its line in a pass and starts again by itself; 7: the Z's act
  // loses it, and the run repeats the Z without a second closure.
  struct Case {
    const char* hang_up_after;
    bool repeated;  // by the run
  };
  for (const auto& [hang_up_after, repeated] : {Case{"", false}, Case{"11", false}, Case{"7", true}}) {
    SCOPED_TRACE(std::string("hang up after ") + hang_up_after);
    std::ofstream(image, std::ios::binary) << emulator::DefaultImageJson();
    for (const std::string& f : files) fs::remove(Data(f));
    const std::string exe = platform::ProgramFolder() + sep_ + ZUVNOLVA_EXE_NAME;
    zuv::testing::RunOptions options;
    options.env = {{"ZUVNOLVA_HOME", home()}, {"ZUVNOLVA_MESSAGES", "stderr"},
                   {"ZUVNOLVA_COM1", "emu+save:" + image.string()}, {"ZUVNOLVA_EMU_HANG_UP_AFTER", hang_up_after}};
    options.raw_command_line = true;
    const std::int64_t before = closures();
    ProgramRun run = zuv::testing::RunProgram(exe, {}, options);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string dir = data_dir_ + sep_;
    EXPECT_EQ(FileLines(Data("ENDNOLVA.TXT")),
              (std::vector<std::string>{"2|REPORT_DOWN|IVA|OK|" + dir + "SRW_TOTIVA.TXT",
                                        "1|REPORT_DOWN|REPARTI|OK|" + dir + "SRW_TOTREPARTI.TXT",
                                        "300|FUNZIONE|LETTURA CHIUSURA FISCALE|OK",
                                        "200|REPORT_DGFE|DGFE_X_DATE|OK|" + dir + "DFGE_20240301_20240305.txt",
                                        "ENDNOLVA"}))
        << run.err << Slurp(Data("SRW_LOG.TXT"));
    EXPECT_EQ(closures(), before + 1);
    EXPECT_FALSE(fs::exists(Data("SRW_ERR.TXT"))) << Slurp(Data("SRW_ERR.TXT"));
    std::vector<std::string> got;
    for (const std::string& f : files) got.push_back(Slurp(Data(f)));
    if (reference.empty()) {
      reference = got;
    } else {
      EXPECT_EQ(got, reference);
      const std::vector<std::string> trace = Unstamped(FileLines(Data("SRW_LOG.TXT")));
      EXPECT_EQ(std::find(trace.begin(), trace.end(), "STATUS: LINE LOST, RETRY 1") != trace.end(), repeated);
    }
    fs::remove(Data("SRW_LOG.TXT"));
  }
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
