// The Windows message loop: the thread's own message queue. Timers are SetTimer timers of a
// message-only window, posts are a message to that window, watched handles are waited for with
// the queue in MsgWaitForMultipleObjectsEx. ProcessPending dispatches every window message of
// the thread, so windows and controls living on it keep working during waits.
#include <windows.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/loop_parts.h"
#include "platform/message_loop.h"
#include "platform/win32/win32_error.h"

namespace zuv::platform {
namespace {

constexpr UINT kRunPostedMessage = WM_APP + 0x2c1;
constexpr wchar_t kWindowClass[] = L"ZuvMessageLoopWindow";
// Messages dispatched by one ProcessPending at most, so that a window posting to itself
// cannot hold the caller forever; the rest wait for the next turn.
constexpr int kMaxMessagesPerTurn = 4096;

HINSTANCE OwnModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

class WindowsMessageLoop final : public MessageLoop {
 public:
  WindowsMessageLoop() {
    static const ATOM atom = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &WindowsMessageLoop::WindowProc;
      wc.hInstance = OwnModule();
      wc.lpszClassName = kWindowClass;
      return ::RegisterClassExW(&wc);
    }();
    if (!atom && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw std::runtime_error(WindowsError("message loop window class", ::GetLastError()));
    }
    window_ = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, OwnModule(), nullptr);
    if (!window_) throw std::runtime_error(WindowsError("message loop window", ::GetLastError()));
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  ~WindowsMessageLoop() override {
    for (const auto& [id, callback] : timers_) ::KillTimer(window_, id);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }

  void ProcessPending() override {
    MSG msg;
    for (int n = 0; n < kMaxMessagesPerTurn && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
      if (msg.message == WM_QUIT) {
        // Not ours to consume: leave it for the thread's own message loop.
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
      RethrowFromCallback();
    }
    RethrowFromCallback();
    // Posts whose message was taken by another pump (a modal loop) still run here.
    posted_.RunQueued();
    RunSignalledWatches();
  }

  void WaitForEvent(std::uint32_t timeout_ms) override {
    if (!posted_.Empty()) return;
    std::vector<loop_detail::WatchTable::Watch> watches = watches_.Snapshot();
    if (watches.size() >= MAXIMUM_WAIT_OBJECTS) watches.resize(MAXIMUM_WAIT_OBJECTS - 1);
    std::vector<HANDLE> handles;
    for (const auto& watch : watches) handles.push_back(reinterpret_cast<HANDLE>(watch.handle));
    DWORD timeout = timeout_ms >= INFINITE ? INFINITE - 1 : timeout_ms;
    DWORD r = ::MsgWaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.empty() ? nullptr : handles.data(),
                                            timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // The wait itself consumed the signal of an auto-reset event: remember whose it was.
    if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + handles.size()) fired_.push_back(watches[r - WAIT_OBJECT_0].id);
  }

  TimerId SetTimer(std::uint32_t interval_ms, Callback callback) override {
    TimerId id = ++last_timer_;
    if (id == 0) id = ++last_timer_;
    if (!::SetTimer(window_, id, interval_ms, nullptr)) {
      throw std::runtime_error(WindowsError("message loop timer", ::GetLastError()));
    }
    timers_[id] = std::make_shared<Callback>(std::move(callback));
    return id;
  }

  void KillTimer(TimerId id) override {
    if (timers_.erase(id)) ::KillTimer(window_, id);
  }

  void Post(Callback callback) override {
    if (posted_.Push(std::move(callback))) ::PostMessageW(window_, kRunPostedMessage, 0, 0);
  }

  WatchId AddWatch(IoHandle handle, Callback callback) override {
    if (watches_.Snapshot().size() + 1 >= MAXIMUM_WAIT_OBJECTS) {
      throw std::runtime_error("message loop: too many watched handles");
    }
    return watches_.Add(handle, std::move(callback));
  }

  void RemoveWatch(WatchId id) override { watches_.Remove(id); }

  const Clock& clock() const override { return SystemClock(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<WindowsMessageLoop*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Exceptions must not unwind through the system's dispatch frames: they are kept and
    // rethrown by ProcessPending once DispatchMessage has returned.
    if (self && (message == WM_TIMER || message == kRunPostedMessage)) {
      try {
        if (message == WM_TIMER) {
          self->RunTimer(static_cast<TimerId>(wparam));
        } else {
          self->posted_.RunQueued();
        }
      } catch (...) {
        if (!self->failure_) self->failure_ = std::current_exception();
      }
      return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }

  void RethrowFromCallback() {
    if (failure_) {
      std::exception_ptr failure = failure_;
      failure_ = nullptr;
      std::rethrow_exception(failure);
    }
  }

  void RunTimer(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    std::shared_ptr<Callback> callback = it->second;
    (*callback)();
  }

  void RunSignalledWatches() {
    std::vector<WatchId> fired;
    fired.swap(fired_);
    for (const auto& watch : watches_.Snapshot()) {
      if (!watches_.Contains(watch.id)) continue;
      bool signalled = std::find(fired.begin(), fired.end(), watch.id) != fired.end() ||
                       ::WaitForSingleObject(reinterpret_cast<HANDLE>(watch.handle), 0) == WAIT_OBJECT_0;
      if (signalled) watches_.Run(watch.id);
    }
  }

  HWND window_ = nullptr;
  std::vector<WatchId> fired_;  // watches whose signal the last wait consumed
  std::exception_ptr failure_;
  loop_detail::PostQueue posted_;
  std::map<TimerId, std::shared_ptr<Callback>> timers_;
  TimerId last_timer_ = 0;
  loop_detail::WatchTable watches_;
};

}  // namespace

std::unique_ptr<MessageLoop> NewSystemMessageLoop() { return std::make_unique<WindowsMessageLoop>(); }

}  // namespace zuv::platform
