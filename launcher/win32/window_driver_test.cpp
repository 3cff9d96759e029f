// ZuvNolva.exe's window used as a person uses it: the program is started in manual mode on the
// emulated register, its window found by title, its boxes read with WM_GETTEXT, its buttons
// clicked with BM_CLICK, its menu entries chosen with WM_COMMAND, and the message boxes the
// program shows answered. Run by window_test.sh on a desktop (Xvfb, Wine's virtual desktop),
// with Zuv_WM_DLL and Corvix registered.
//
// Environment: ZUV_WINDOW_TEST_WORK a scratch folder (the program folder of the runs);
// ZUV_WINDOW_TEST_STATUS a file that receives the exit status (the desktop that hosts this
// program does not pass it on); ZUV_WINDOW_TEST_SHOTS, when set, a folder where the test
// writes "<name>.ready" when a screen worth a screenshot is up, and waits for "<name>.done".
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "launcher/win32/resource.h"
#include "zuvnolva_version.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPatience = 60s;  // the emulator and COM start-up under Wine are slow on a busy machine

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 256 ? static_cast<char>(c) : '?');
  return out;
}

std::string Env(const char* name) {
  char buffer[1024];
  const DWORD n = ::GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// Text of any window or control, also of another process.
std::string TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &length)) return "<hung>";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        10000, &copied);
  text.resize(copied);
  return Narrow(text);
}

std::string ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return Narrow(name);
}

// Waits for condition, looking again every 100 ms; false after patience.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds patience = kPatience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// Visible top-level windows of process pid.
std::vector<HWND> WindowsOf(DWORD pid) {
  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  } search{pid, {}};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == s->pid && ::IsWindowVisible(window)) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  ::EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

// The ids of the menu bar's entries, by their captions ("&File/T&ermina Zuv-Nolva"), read from
// the menu resource of the program file. (Wine keeps a menu inside the process that made it,
// so another process cannot walk the live menu bar; the window loads this same resource.)
std::map<std::string, UINT> MenuEntries(const std::wstring& exe) {
  std::map<std::string, UINT> entries;
  HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return entries;
  HMENU bar = ::LoadMenuW(module, MAKEINTRESOURCEW(IDR_MAINMENU));
  std::function<void(HMENU, const std::string&)> walk = [&](HMENU menu, const std::string& prefix) {
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
      wchar_t caption[128] = {};
      ::GetMenuStringW(menu, static_cast<UINT>(i), caption, 128, MF_BYPOSITION);
      const std::string path = prefix + Narrow(caption);
      if (HMENU sub = ::GetSubMenu(menu, i)) {
        entries[path] = 0;
        walk(sub, path + "/");
      } else {
        entries[path] = ::GetMenuItemID(menu, i);
      }
    }
  };
  if (bar) walk(bar, "");
  if (bar) ::DestroyMenu(bar);
  ::FreeLibrary(module);
  return entries;
}

class ZuvNolvaWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string work = Env("ZUV_WINDOW_TEST_WORK");
    ASSERT_FALSE(work.empty()) << "ZUV_WINDOW_TEST_WORK is not set";
    home_ = fs::path(work) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(home_);
    fs::create_directories(home_);
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    exe_ = (fs::path(self).parent_path() / "ZuvNolva.exe").wstring();
    // Wine reports NT 6: the data folder is the common application-data folder's ZUVNOLVA,
    // which the installation makes; each run starts with it empty.
    data_ = fs::path(Env("ProgramData").empty() ? "C:\\ProgramData" : Env("ProgramData")) / "ZUVNOLVA";
    fs::create_directories(data_);
    for (const auto& entry : fs::directory_iterator(data_)) fs::remove_all(entry.path());
  }

  void TearDown() override {
    if (process_.hProcess) {
      if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.hProcess, 99);
      ::CloseHandle(process_.hProcess);
      ::CloseHandle(process_.hThread);
    }
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  void WriteConfig(const std::string& text) { std::ofstream(home_ / "NOLVACNF.INI", std::ios::binary) << text; }

  // Starts ZuvNolva.exe on the register behind port (the emulator) and waits for frmLauncher.
  void Start(const std::wstring& port = L"emu:") {
    ::SetEnvironmentVariableW(L"ZUVNOLVA_HOME", home_.wstring().c_str());
    ::SetEnvironmentVariableW(L"ZUVNOLVA_COM1", port.c_str());
    ::SetEnvironmentVariableW(L"ZUVNOLVA_MESSAGES", nullptr);  // real message boxes
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    std::wstring command = L"\"" + exe_ + L"\"";
    ASSERT_TRUE(::CreateProcessW(exe_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process_))
        << "cannot start " << Narrow(exe_);
    ASSERT_TRUE(WaitFor([&] {
      for (HWND w : WindowsOf(process_.dwProcessId))
        if (ClassOf(w) == ZUVNOLVA_WINDOW_CLASS) main_ = w;
      return main_ != nullptr || Exited();
    }));
    ASSERT_NE(main_, nullptr) << "ZuvNolva ended without showing its window, exit code " << ExitCode();
    // The window is found by its title, as a person or a tool would.
    EXPECT_EQ(::FindWindowW(nullptr, L"Zuv  Nolva"), main_);
  }

  bool Exited() const { return ::WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }
  DWORD ExitCode() const {
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  DWORD WaitForExit() {
    EXPECT_TRUE(WaitFor([&] { return Exited(); })) << "ZuvNolva did not end";
    return ExitCode();
  }

  HWND Control(int id) const { return ::GetDlgItem(main_, id); }
  std::string Text(int id) const { return TextOf(Control(id)); }
  void Click(HWND button) { ::PostMessageW(button, BM_CLICK, 0, 0); }
  void Choose(const std::string& entry) {
    static const std::map<std::string, UINT> entries = MenuEntries(exe_);
    auto it = entries.find(entry);
    ASSERT_NE(it, entries.end()) << "no menu entry " << entry;
    ASSERT_NE(it->second, 0u) << entry << " is a drop-down header";
    ::PostMessageW(main_, WM_COMMAND, MAKEWPARAM(it->second, 0), 0);
  }

  static DWORD Owner(HWND window) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    return pid;
  }
  // A visible top-level window of any process whose title contains part.
  static HWND WindowTitled(const std::string& part) {
    struct Search {
      std::string part;
      HWND found;
    } search{part, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          if (::IsWindowVisible(window) && TextOf(window).find(s->part) != std::string::npos) s->found = window;
          return s->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  // Whether the program shows a dialog titled title now.
  bool WaitForDialogNow(const std::string& title) {
    for (HWND w : WindowsOf(process_.dwProcessId))
      if (w != main_ && ClassOf(w) == "#32770" && TextOf(w) == title) return true;
    return false;
  }

  // A dialog of the program other than the main window, titled title; null after patience.
  HWND WaitForDialog(const std::string& title) {
    HWND found = nullptr;
    WaitFor([&] {
      for (HWND w : WindowsOf(process_.dwProcessId))
        if (w != main_ && ClassOf(w) == "#32770" && TextOf(w) == title) found = w;
      return found != nullptr || Exited();
    });
    return found;
  }

  // The text of a message box of the program ("ZuvNolva"), answered with its OK button.
  std::string AnswerMessage() {
    HWND box = WaitForDialog("ZuvNolva");
    if (!box) return "<no message box>";
    EXPECT_EQ(::GetWindow(box, GW_OWNER), main_) << "the message is not modal to the window";
    EXPECT_FALSE(::IsWindowEnabled(main_)) << "the window can be used while a message waits";
    std::string text;
    HWND ok = nullptr;
    for (HWND child : ChildrenOf(box)) {
      const std::string kind = ClassOf(child);
      if (kind == "Static" && !TextOf(child).empty()) text = TextOf(child);
      if (kind == "Button") ok = child;
    }
    if (ok) Click(ok);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(box); })) << "the message box stayed: " << text;
    return text;
  }

  // With ZUV_WINDOW_TEST_SHOTS set: lets the script take a screenshot of what is shown now.
  void Screenshot(const std::string& name) {
    const std::string folder = Env("ZUV_WINDOW_TEST_SHOTS");
    if (folder.empty()) return;
    std::ofstream(fs::path(folder) / (name + ".ready")) << "\n";
    WaitFor([&] { return fs::exists(fs::path(folder) / (name + ".done")); }, 30s);
  }

  std::vector<std::string> EndMarker() const {
    std::vector<std::string> lines;
    std::ifstream in(data_ / "ENDNOLVA.TXT", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  fs::path home_;
  fs::path data_;
  std::wstring exe_;
  PROCESS_INFORMATION process_ = {};
  HWND main_ = nullptr;
};

constexpr const char* kManualConfig =
    "[PARAMETRIECR]\r\nCOM=1\r\n"
    "[CONFIGURAZIONE]\r\nATTESAOKMANUALE=SI\r\nTRACELOG=SI\r\n"
    "[DOWNLOAD]\r\nTIPODATI=REPARTI\r\n";

TEST_F(ZuvNolvaWindowTest, ManualSessionTestsTheConnectionShowsAboutRereadsTheFileAndRuns) {
  WriteConfig(kManualConfig);
  ASSERT_NO_FATAL_FAILURE(Start());

  // The window as it opens: captions, the driver's identity, nothing connected yet.
  EXPECT_EQ(TextOf(main_), "Zuv  Nolva");
  const std::pair<int, const char*> captions[] = {
      {IDC_LBL_DEVICE, "Tipo Driver"},          {IDC_LBL_REVISION, "Revisione"},
      {IDC_LBL_MATR, "Matricola ECR/FP"},       {IDC_LBL_CONNECTION_STATUS, "Stato Connessione"},
      {IDC_CMD_TEST_CONNECTION, "Test Connessione"}, {IDC_CMD_EXECUTE, "ESEGUI"},
  };
  for (const auto& [id, caption] : captions) EXPECT_EQ(Text(id), caption) << "control " << id;
  EXPECT_EQ(Text(IDC_TXT_DEVICE), "Varnholt Quentra");
  EXPECT_EQ(Text(IDC_TXT_REVISION).rfind("Zuv_WM_DLL versione \"Varnholt Quentra\" - Rel.: ", 0), 0u)
      << Text(IDC_TXT_REVISION);
  EXPECT_EQ(Text(IDC_TXT_MATR), "");
  for (int box : {IDC_TXT_DEVICE, IDC_TXT_REVISION, IDC_TXT_MATR, IDC_TXT_CONNECTION_STATUS})
    EXPECT_TRUE(::GetWindowLongW(Control(box), GWL_STYLE) & ES_READONLY) << "box " << box << " can be edited";
  EXPECT_EQ(ClassOf(Control(IDC_PIC_ICON)), "Static");
  EXPECT_NE(::SendMessageW(Control(IDC_PIC_ICON), STM_GETICON, 0, 0), 0) << "picIcon shows no icon";

  // The menu bar's captions.
  const std::map<std::string, UINT> menu = MenuEntries(exe_);
  for (const char* entry : {"&File", "&File/&Configurazione", "&File/&Aggiorna Configurazione",
                            "&File/T&ermina Zuv-Nolva", "&Manuale Zuv-Nolva", "&?", "&?/&Informazioni  su  Zuv-Nolva"})
    EXPECT_EQ(menu.count(entry), 1u) << "no menu entry " << entry;
  EXPECT_EQ(menu.size(), 7u);

  // "Test Connessione": the serial number and "Connessione avvenuta"; the program stays.
  Click(Control(IDC_CMD_TEST_CONNECTION));
  EXPECT_TRUE(WaitFor([&] { return Text(IDC_TXT_CONNECTION_STATUS) == "Connessione avvenuta" || Exited(); }))
      << Text(IDC_TXT_CONNECTION_STATUS);
  EXPECT_EQ(Text(IDC_TXT_MATR), "99QTN012");
  EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(Control(IDC_CMD_TEST_CONNECTION)) != FALSE; }));
  EXPECT_TRUE(::IsWindowEnabled(Control(IDC_CMD_EXECUTE)));
  EXPECT_FALSE(Exited());
  Screenshot("main");

  // The about box: modal, owned by the main window, its texts from the version resource.
  ASSERT_NO_FATAL_FAILURE(Choose("&?/&Informazioni  su  Zuv-Nolva"));
  HWND about = WaitForDialog("Informazioni su \"ZuvNolva\"");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(::GetWindow(about, GW_OWNER), main_);
  EXPECT_FALSE(::IsWindowEnabled(main_)) << "the about box is not modal";
  EXPECT_EQ(TextOf(::GetDlgItem(about, IDC_ABOUT_TITLE)), "ZuvNolva per sistemi Windows 32/64 bit");
  // The project's version: major.minor.0.revision.
  EXPECT_EQ(TextOf(::GetDlgItem(about, IDC_ABOUT_VERSION)),
            "Versione " + std::to_string(ZUVNOLVA_VERSION_MAJOR) + "." + std::to_string(ZUVNOLVA_VERSION_MINOR) +
                ".0." + std::to_string(ZUVNOLVA_VERSION_REVISION));
  EXPECT_EQ(TextOf(::GetDlgItem(about, IDC_ABOUT_DESCRIPTION)), ZUVNOLVA_DESCRIPTION);
  EXPECT_EQ(TextOf(::GetDlgItem(about, IDOK)), "&OK");
  EXPECT_NE(::SendMessageW(::GetDlgItem(about, IDC_ABOUT_ICON), STM_GETICON, 0, 0), 0);
  Screenshot("about");
  Click(::GetDlgItem(about, IDOK));
  EXPECT_TRUE(WaitFor([&] { return !::IsWindow(about); }));
  EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(main_) != FALSE; }));

  // The manual is not installed here: the program says so and stays.
  ASSERT_NO_FATAL_FAILURE(Choose("&Manuale Zuv-Nolva"));
  EXPECT_EQ(AnswerMessage(), "File: " + (data_ / "mannolva.pdf").string() + " non trovato");
  EXPECT_FALSE(Exited());

  // "Configurazione": the file opens in the system's program for its type (Wine's notepad).
  ASSERT_NO_FATAL_FAILURE(Choose("&File/&Configurazione"));
  HWND editor = nullptr;
  EXPECT_TRUE(WaitFor([&] {
    editor = WindowTitled("NOLVACNF.INI");
    return editor != nullptr || WaitForDialogNow("ZuvNolva") || Exited();
  })) << "no window shows NOLVACNF.INI";
  ASSERT_NE(editor, nullptr) << "ZuvNolva says: " << AnswerMessage();
  EXPECT_NE(Owner(editor), process_.dwProcessId) << "not opened by another program";
  EXPECT_TRUE(::IsZoomed(editor)) << "the configuration file is not shown maximised";
  ::PostMessageW(editor, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return !::IsWindow(editor); }));
  EXPECT_FALSE(Exited());

  // "Aggiorna Configurazione" reads the file again: the run does what the new file says.
  WriteConfig(
      "[PARAMETRIECR]\r\nCOM=1\r\n"
      "[CONFIGURAZIONE]\r\nATTESAOKMANUALE=SI\r\nTRACELOG=SI\r\n"
      "[DOWNLOAD]\r\nTIPODATI=IVA\r\n");
  ASSERT_NO_FATAL_FAILURE(Choose("&File/&Aggiorna Configurazione"));

  // "ESEGUI": the run, its closing message, then the program ends with the end marker.
  Click(Control(IDC_CMD_EXECUTE));
  EXPECT_EQ(AnswerMessage(), "Termine Programma: OK");
  EXPECT_EQ(WaitForExit(), 0u);
  EXPECT_EQ(EndMarker(), (std::vector<std::string>{"2|REPORT_DOWN|IVA|OK|" + (data_ / "SRW_TOTIVA.TXT").string(),
                                                   "ENDNOLVA"}));
}

TEST_F(ZuvNolvaWindowTest, ConnectionTestWithoutRegisterSaysSoAndTheProgramStays) {
  WriteConfig(kManualConfig);
  ASSERT_NO_FATAL_FAILURE(Start((home_ / "no-such-device").wstring()));
  Click(Control(IDC_CMD_TEST_CONNECTION));
  EXPECT_TRUE(WaitFor([&] { return Text(IDC_TXT_CONNECTION_STATUS) == "Device non connesso" || Exited(); }))
      << Text(IDC_TXT_CONNECTION_STATUS);
  EXPECT_EQ(Text(IDC_TXT_MATR), "Status = 0");
  EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(Control(IDC_CMD_TEST_CONNECTION)) != FALSE; }));
  EXPECT_TRUE(::IsWindowEnabled(Control(IDC_CMD_EXECUTE)));
  EXPECT_FALSE(Exited());
  ::PostMessageW(main_, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(WaitForExit(), 0u);
  EXPECT_EQ(EndMarker(), std::vector<std::string>{"ENDNOLVA"});
}

TEST_F(ZuvNolvaWindowTest, TerminaEndsWithOnlyTheEndMarker) {
  WriteConfig(kManualConfig);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Choose("&File/T&ermina Zuv-Nolva"));
  EXPECT_EQ(WaitForExit(), 0u);
  EXPECT_EQ(EndMarker(), std::vector<std::string>{"ENDNOLVA"});
}

// The menus' letters: Alt+F opens "&File", E chooses "T&ermina Zuv-Nolva".
TEST_F(ZuvNolvaWindowTest, KeyboardAltFThenETerminates) {
  WriteConfig(kManualConfig);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitFor([&] {
    ::SetForegroundWindow(main_);
    return ::GetForegroundWindow() == main_;
  })) << "the window does not come to the foreground";
  auto key = [](WORD vk, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
  };
  INPUT alt_f[] = {key(VK_MENU, false), key('F', false), key('F', true), key(VK_MENU, true)};
  ASSERT_EQ(::SendInput(4, alt_f, sizeof(INPUT)), 4u);
  EXPECT_TRUE(WaitFor([&] {  // the drop-down menu is open
    for (HWND w : WindowsOf(process_.dwProcessId))
      if (ClassOf(w) == "#32768") return true;
    return false;
  })) << "Alt+F opened no menu";
  INPUT e[] = {key('E', false), key('E', true)};
  ASSERT_EQ(::SendInput(2, e, sizeof(INPUT)), 2u);
  EXPECT_EQ(WaitForExit(), 0u);
  EXPECT_EQ(EndMarker(), std::vector<std::string>{"ENDNOLVA"});
}

TEST_F(ZuvNolvaWindowTest, CloseBoxEndsWithOnlyTheEndMarker) {
  WriteConfig(kManualConfig);
  ASSERT_NO_FATAL_FAILURE(Start());
  ::PostMessageW(main_, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(WaitForExit(), 0u);
  EXPECT_EQ(EndMarker(), std::vector<std::string>{"ENDNOLVA"});
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::fflush(stdout);
  const std::string status_file = Env("ZUV_WINDOW_TEST_STATUS");
  if (!status_file.empty()) std::ofstream(status_file) << status << "\n";
  return status;
}
