// frmLauncher and frmAbout drawn with the Win32 API. The window only draws: every click goes
// to LauncherWindow, and everything it shows arrives through MainWindowView.
#include <windows.h>

#include <optional>
#include <string>

#include "launcher/main_window.h"
#include "launcher/win32/resource.h"
#include "launcher/win32/text_win32.h"
#include "platform/message_loop.h"
#include "platform/shell.h"
#include "platform/user_messages.h"

namespace zuv::launcher {
namespace {

using win32::Wide;

// Layout of the client area, in pixels at 96 dpi.
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
// Labels start right of the icon, at 12 + 32 + 14 = 58; the boxes then start at 58 + 130 + 8 =
// 196.
constexpr int kLabelX = kMargin + kIconSize + 14;
constexpr int kLabelWidth = 130;
constexpr int kBoxX = kLabelX + kLabelWidth + 8;
constexpr int kBoxWidth = 300;
constexpr int kRowHeight = 30;
constexpr int kBoxHeight = 22;
// Buttons sit below the four rows, at 12 + 4 × 30 + 12 = 144; the count of four must match the
// rows CreateControls builds.
constexpr int kButtonY = kMargin + 4 * kRowHeight + 12;
constexpr int kButtonWidth = 150;
constexpr int kButtonHeight = 30;
// The client area is 196 + 300 + 12 = 508 wide and 144 + 30 + 12 = 186 high; Create grows this to
// the outer frame.
constexpr int kClientWidth = kBoxX + kBoxWidth + kMargin;
constexpr int kClientHeight = kButtonY + kButtonHeight + kMargin;

// The executable's own module: the icon, the menu and the about dialog are loaded from its
// resources.
HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

// frmAbout: the texts arrive from LauncherWindow through ShowAbout.
INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      // lparam is the AboutTexts pointer ShowAbout passes through DialogBoxParamW; it stays valid
      // only while that modal call runs, so the texts are copied into the controls here.
      const auto* texts = reinterpret_cast<const AboutTexts*>(lparam);
      ::SetWindowTextW(dialog, Wide(texts->caption).c_str());
      ::SetDlgItemTextW(dialog, IDC_ABOUT_TITLE, Wide(texts->lblTitle).c_str());
      ::SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, Wide(texts->lblVersion).c_str());
      ::SetDlgItemTextW(dialog, IDC_ABOUT_DESCRIPTION, Wide(texts->lblDescription).c_str());
      // TRUE lets the dialog manager give the focus to the first control.
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {  // cmdOK, Esc, the close box
        ::EndDialog(dialog, LOWORD(wparam));
        return TRUE;
      }
      // Other commands go back to the dialog manager.
      return FALSE;
    default:
      return FALSE;
  }
}

// The program's messages while the window is up: modal to the window, as the about box is, so
// that nothing in it can be clicked while a message waits. Without the window (or with
// ZUVNOLVA_MESSAGES=stderr) they go the system's way.
class WindowMessages final : public platform::UserMessages {
 public:
  // Holds a reference to the window's handle, not a copy, so it sees the handle turn null at
  // WM_NCDESTROY and then falls back to the system's messages.
  explicit WindowMessages(const HWND& owner) : owner_(owner) {}
  void ShowMessage(const std::string& text, const std::string& title) override {
    char mode[16] = {};
    // Read at every message, so the variable takes effect at once; the comparison ignores case.
    const bool to_stderr = ::GetEnvironmentVariableA("ZUVNOLVA_MESSAGES", mode, sizeof mode) > 0 &&
                           ::lstrcmpiA(mode, "stderr") == 0;
    // MessageBoxW returns 0 when it cannot show the box; the text then still reaches the user the
    // system's way. MB_APPLMODAL disables the owner while the box is up.
    if (!owner_ || to_stderr ||
        ::MessageBoxW(owner_, Wide(text).c_str(), Wide(title).c_str(), MB_OK | MB_APPLMODAL) == 0)
      platform::SystemUserMessages().ShowMessage(text, title);
  }

 private:
  const HWND& owner_;
};

class Win32MainWindow final : public MainWindowView {
 public:
  // DestroyWindow runs WM_NCDESTROY, which clears window_; the font is deleted afterwards, once no
  // control uses it.
  ~Win32MainWindow() override {
    if (window_) ::DestroyWindow(window_);
    if (font_) ::DeleteObject(font_);
  }

  // False when the system gives no window (no desktop).
  bool Create() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32MainWindow::WindowProc;
    wc.hInstance = Instance();
    wc.hIcon = static_cast<HICON>(::LoadImageW(Instance(), MAKEINTRESOURCEW(IDI_ZUVNOLVA), IMAGE_ICON,
                                               ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
    wc.hIconSm = static_cast<HICON>(::LoadImageW(Instance(), MAKEINTRESOURCEW(IDI_ZUVNOLVA), IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    const std::wstring class_name = Wide(ZUVNOLVA_WINDOW_CLASS);
    wc.lpszClassName = class_name.c_str();
    // A second Create in the same process finds the class already registered and goes on with it.
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    const DWORD ex_style = WS_EX_CONTROLPARENT;
    HMENU menu = ::LoadMenuW(Instance(), MAKEINTRESOURCEW(IDR_MAINMENU));
    RECT frame = {0, 0, kClientWidth, kClientHeight};
    ::AdjustWindowRectEx(&frame, style, menu != nullptr, ex_style);
    // this travels in lpCreateParams so WindowProc can bind the object at WM_NCCREATE, before
    // CreateWindowExW returns and before WM_CREATE builds the controls.
    window_ = ::CreateWindowExW(ex_style, class_name.c_str(), Wide(kMainWindowTitle).c_str(), style,
                                CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                nullptr, menu, Instance(), this);
    if (!window_) {
      // The menu is destroyed only when no window took it; otherwise it goes with the window.
      if (menu) ::DestroyMenu(menu);
      return false;
    }
    return true;
  }

  // Until this is set, Command and WM_CLOSE ignore the user.
  void Attach(LauncherWindow* handlers) { handlers_ = handlers; }
  // Null once the window is gone.
  const HWND& handle() const { return window_; }

  void Show() {
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::UpdateWindow(window_);
    ::SetForegroundWindow(window_);
  }

  // MainWindowView.
  void ShowMatr(const std::string& text) override { SetText(IDC_TXT_MATR, text); }
  void ShowConnectionStatus(const std::string& text) override { SetText(IDC_TXT_CONNECTION_STATUS, text); }
  void EnableExecute(bool enabled) override { Enable(IDC_CMD_EXECUTE, enabled); }
  void EnableTestConnection(bool enabled) override { Enable(IDC_CMD_TEST_CONNECTION, enabled); }
  // Paints pending updates at once, then lets the current message loop handle what is queued, so
  // new texts show while a run holds the thread.
  void Refresh() override {
    if (window_) ::UpdateWindow(window_);
    platform::CurrentMessageLoop().ProcessPending();
  }
  void ShowDevice(const std::string& deviceType, const std::string& deviceVersion) override {
    SetText(IDC_TXT_DEVICE, deviceType);
    SetText(IDC_TXT_REVISION, deviceVersion);
  }
  // Modal: returns only after the about box closes, which keeps texts alive for AboutProc.
  void ShowAbout(const AboutTexts& texts) override {
    ::DialogBoxParamW(Instance(), MAKEINTRESOURCEW(IDD_ABOUT), window_, &AboutProc,
                      reinterpret_cast<LPARAM>(&texts));
  }
  // DestroyWindow sends no WM_CLOSE, so Form_Unload is not asked again; WM_NCDESTROY then nulls
  // window_.
  void Close() override {
    if (window_) ::DestroyWindow(window_);
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Binding here means every later message, WM_CREATE included, reaches Handle; window_ is set
    // here since CreateWindowExW has not yet returned it.
    if (message == WM_NCCREATE) {
      auto* self = static_cast<Win32MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      self->window_ = window;
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages before WM_NCCREATE, such as WM_GETMINMAXINFO, and after WM_NCDESTROY find no
    // object.
    if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
    // The last message: the pointer is cleared so no later message reaches the object, and the
    // null window_ makes the setters, Refresh and WindowMessages stop using the window.
    if (message == WM_NCDESTROY) {
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      self->window_ = nullptr;
      return ::DefWindowProcW(window, message, wparam, lparam);
    }
    return self->Handle(message, wparam, lparam);
  }

  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      // Runs inside CreateWindowExW with window_ already set, so the controls can be parented to
      // it.
      case WM_CREATE:
        CreateControls();
        return 0;
      case WM_COMMAND:
        Command(LOWORD(wparam));
        return 0;
      // Returning 0 without DefWindowProcW keeps the window; it is not destroyed here.
      case WM_CLOSE:  // the close box, Alt+F4: Form_Unload decides when the window goes
        if (handlers_) handlers_->Form_Unload();
        return 0;
      default:
        return ::DefWindowProcW(window_, message, wparam, lparam);
    }
  }

  // Control and menu ids share this switch, as both arrive in WM_COMMAND's low word, so they must
  // stay distinct in resource.h.
  void Command(int id) {
    if (!handlers_) return;
    switch (id) {
      case IDC_CMD_EXECUTE: handlers_->cmdExecute_Click(); break;
      case IDC_CMD_TEST_CONNECTION: handlers_->cmdTestConnection_Click(); break;
      case IDM_CONF: handlers_->m_conf_Click(); break;
      case IDM_AGGIORNA: handlers_->m_aggiorna_Click(); break;
      case IDM_ESCI: handlers_->m_esci_Click(); break;
      case IDM_MANUAL: handlers_->m_manual_Click(); break;
      case IDM_INFO: handlers_->m_info_Click(); break;
      default: break;
    }
  }

  void CreateControls() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    // With no metrics font_ stays null and Child leaves the controls on the default font.
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      font_ = ::CreateFontIndirectW(&metrics.lfMessageFont);

    HWND icon = Child(0, L"STATIC", L"", SS_ICON | SS_CENTERIMAGE, IDC_PIC_ICON, kMargin, kMargin, kIconSize,
                      kIconSize);
    ::SendMessageW(icon, STM_SETICON,
                   reinterpret_cast<WPARAM>(::LoadImageW(Instance(), MAKEINTRESOURCEW(IDI_ZUVNOLVA), IMAGE_ICON,
                                                         kIconSize, kIconSize, 0)),
                   0);

    struct Row {
      const wchar_t* caption;
      int label_id;
      int box_id;
    };
    // Top to bottom; each label pairs with a read-only box that the Show setters fill by id.
    const Row rows[] = {
        {L"Tipo Driver", IDC_LBL_DEVICE, IDC_TXT_DEVICE},
        {L"Revisione", IDC_LBL_REVISION, IDC_TXT_REVISION},
        {L"Matricola ECR/FP", IDC_LBL_MATR, IDC_TXT_MATR},
        {L"Stato Connessione", IDC_LBL_CONNECTION_STATUS, IDC_TXT_CONNECTION_STATUS},
    };
    // Rows start at y = 12, 42, 72 and 102.
    int y = kMargin;
    for (const Row& row : rows) {
      // SS_NOPREFIX shows an & in a caption as it is.
      Child(0, L"STATIC", row.caption, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, row.label_id, kLabelX, y,
            kLabelWidth, kBoxHeight);
      // Read-only edit boxes let the user select and copy the texts, and WS_TABSTOP puts them in
      // the Tab order IsDialogMessageW walks.
      Child(WS_EX_CLIENTEDGE, L"EDIT", L"", ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP, row.box_id, kBoxX, y,
            kBoxWidth, kBoxHeight);
      y += kRowHeight;
    }
    Child(0, L"BUTTON", L"Test Connessione", BS_PUSHBUTTON | WS_TABSTOP, IDC_CMD_TEST_CONNECTION, kLabelX,
          kButtonY, kButtonWidth, kButtonHeight);
    // Right-aligned to the margin: 508 − 12 − 150 = 346.
    Child(0, L"BUTTON", L"ESEGUI", BS_PUSHBUTTON | WS_TABSTOP, IDC_CMD_EXECUTE, kClientWidth - kMargin - kButtonWidth,
          kButtonY, kButtonWidth, kButtonHeight);
  }

  HWND Child(DWORD ex_style, const wchar_t* kind, const wchar_t* text, DWORD style, int id, int x, int y, int width,
             int height) {
    // A child window's id travels in the hMenu slot; WM_GETDLGITEM lookups by SetText and Enable
    // rely on it.
    HWND child = ::CreateWindowExW(ex_style, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
    if (child && font_) ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return child;
  }

  // Both do nothing once the window is gone, so updates arriving after it closed are dropped.
  void SetText(int id, const std::string& text) {
    if (window_) ::SetDlgItemTextW(window_, id, Wide(text).c_str());
  }
  void Enable(int id, bool enabled) {
    if (window_) ::EnableWindow(::GetDlgItem(window_, id), enabled ? TRUE : FALSE);
  }

  // Set at WM_NCCREATE, cleared at WM_NCDESTROY; WindowMessages reads it by reference.
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  // Not owned; the LauncherWindow lives beside the window in RunWindow's frame.
  LauncherWindow* handlers_ = nullptr;
};

}  // namespace

// No window without a desktop (a service, Wine without a display): then nothing was shown.
namespace {

// The window until it closes; with automatic, the run starts as soon as it shows.
std::optional<LaunchResult> RunWindow(LauncherState& state, RunEnvironment& env, bool automatic) {
  // Checked first so that nothing is registered or drawn without a desktop.
  if (!platform::DesktopAvailable()) return std::nullopt;
  Win32MainWindow window;
  if (!window.Create()) return std::nullopt;

  WindowMessages messages(window.handle());
  LauncherWindow handlers(state, env, window, messages, platform::SystemShell(), ReadProgramVersion());
  // Attach comes before Show and Form_Load, so messages from then on reach the handlers.
  window.Attach(&handlers);
  window.Show();
  handlers.Form_Load();
  if (automatic) handlers.RunAutomatically();  // the run keeps the window painted through its waits

  // Tab moves between the controls; Alt with a menu's letter opens it.
  MSG msg;
  // finished() is checked before each message; an ended queue or a GetMessageW error also leaves
  // the loop.
  while (!handlers.finished()) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      // The session ends the thread's loop: end as the close box does.
      if (!handlers.finished()) handlers.Form_Unload();
      break;
    }
    // Messages the dialog manager handles are not translated or dispatched again; with a null
    // handle every message goes the usual way.
    if (window.handle() && ::IsDialogMessageW(window.handle(), &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  // The result is taken before handlers and then window are destroyed; the window's destructor
  // destroys it if still open.
  return handlers.result();
}

}  // namespace

// Manual mode: the window waits for clicks; RunAutomaticWindow starts the run once it shows.
std::optional<LaunchResult> RunMainWindow(LauncherState& state, RunEnvironment& env) { return RunWindow(state, env, false); }

std::optional<LaunchResult> RunAutomaticWindow(LauncherState& state, RunEnvironment& env) {
  return RunWindow(state, env, true);
}

// It names only the missing desktop, though RunWindow also returns nullopt when Create fails.
std::string NoWindowReason() {
  return "nessun desktop disponibile: ZuvNolva e' stato avviato da un servizio o in una sessione senza interfaccia "
         "grafica";
}

// The thread's own message queue is the loop every wait already runs; nothing to install.
void InstallWindowMessageLoop() {}

}  // namespace zuv::launcher
