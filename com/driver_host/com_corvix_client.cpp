// CorvixCtl1 on Windows: the registered control "Corvix.CorvixCtl", placed on the hidden window
// frmCommControl of the host window's thread as a form places a control (site, in-place
// activation, event sink: com/toolkit/control_host.h) and called late-bound by dispatch
// identifier, as every host of the control does. The device object reaches it as a
// ComPortakDev.
//
// frmCommControl is a hidden top-level window. A session without a desktop to create one on (a
// service, or Wine without a display) gets a message-only window instead, which the control,
// windowless and invisible at run time, is sited on just the same; the debugger output says so.
#include <windows.h>
#include <oleauto.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "com/driver_host/com_portak_dev.h"
#include "com/toolkit/control_host.h"
#include "com/toolkit/errors.h"
#include "com/toolkit/module.h"
#include "com/toolkit/text.h"
#include "control/command_dispids.h"
#include "control/dispids.h"
#include "driver/device/application_control.h"

namespace zuv::driver::device {
namespace {

constexpr wchar_t kProgId[] = L"Corvix.CorvixCtl";

std::string HexCode(HRESULT hr) {
  char text[16];
  wsprintfA(text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// A by-reference argument of a late-bound call.
VARIANT ByRef(VARTYPE type, void* slot) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = static_cast<VARTYPE>(VT_BYREF | type);
  V_BYREF(&v) = slot;
  return v;
}

// The variable behind an [in, out] string argument: the callee may free and replace what it
// holds; whatever it holds last is freed here.
class BstrSlot {
 public:
  explicit BstrSlot(const std::string& text) : p_(com::ToBstr(text)) {}
  ~BstrSlot() { SysFreeString(p_); }
  BstrSlot(const BstrSlot&) = delete;
  BstrSlot& operator=(const BstrSlot&) = delete;
  BSTR* slot() { return &p_; }
  std::string text() const { return com::FromBstr(p_); }

 private:
  BSTR p_;
};

constexpr wchar_t kFormClass[] = L"ZuvNolva.frmCommControl";
constexpr wchar_t kFormName[] = L"frmCommControl";

// The hidden form of one thread: a top-level window that is never shown, or a message-only
// window where no top-level window can be made.
class HiddenForm {
 public:
  HiddenForm() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = com::ThisModule();
    wc.lpszClassName = kFormClass;
    if (RegisterClassW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                              "frmCommControl: the window class cannot be registered");
    }
    SetLastError(ERROR_SUCCESS);  // a session without a desktop fails the window without a code
    window_ = CreateWindowExW(0, kFormClass, kFormName, WS_OVERLAPPED | WS_CLIPCHILDREN, 0, 0, 120, 60, nullptr,
                              nullptr, wc.hInstance, nullptr);
    if (window_ == nullptr) {
      const DWORD error = GetLastError();
      window_ = CreateWindowExW(0, kFormClass, kFormName, 0, 0, 0, 120, 60, HWND_MESSAGE, nullptr, wc.hInstance,
                                nullptr);
      if (window_ == nullptr) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "frmCommControl: the host window cannot be created");
      }
      wchar_t note[160];
      wsprintfW(note,
                L"Zuv_WM_DLL: frmCommControl: no hidden window can be created (error %lu: no desktop?); the "
                L"controls are hosted on a message-only window\n",
                static_cast<unsigned long>(error));
      OutputDebugStringW(note);
    }
  }
  ~HiddenForm() { DestroyWindow(window_); }
  HiddenForm(const HiddenForm&) = delete;
  HiddenForm& operator=(const HiddenForm&) = delete;

  HWND window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

class ComControl final : public ApplicationControl {
 public:
  ComControl() {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    initialized_ = SUCCEEDED(init);  // a thread already in another apartment still reaches the control
    try {
      form_ = std::make_unique<HiddenForm>();
      // frmCommControl has no handler of CorvixCtl1's events: they are received and dropped.
      hosted_ = std::make_unique<com::HostedControl>(form_->window(), kProgId,
                                                     com::HostedControl::Options{L"CorvixCtl1", true, nullptr});
    } catch (const com::HresultError& e) {
      Unload();
      // Not registered, or registered where the file no longer is.
      const HRESULT hr = e.hr();
      if (hr == REGDB_E_CLASSNOTREG || hr == CO_E_CLASSSTRING || hr == REGDB_E_READREGDB || hr == CO_E_DLLNOTFOUND ||
          hr == CO_E_ERRORINDLL || hr == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)) {
        throw std::system_error(static_cast<int>(e.hr()), std::system_category(),
                                "Corvix.CorvixCtl: the application control cannot be created (" + HexCode(e.hr()) +
                                    "); is Corvix.ocx registered (regsvr32 Corvix.ocx)?");
      }
      throw std::system_error(static_cast<int>(e.hr()), std::system_category(),
                              std::string("the application control cannot be placed on frmCommControl: ") + e.what());
    } catch (...) {
      Unload();
      throw;
    }
    if (FAILED(hosted_->activation())) {
      wchar_t note[120];
      wsprintfW(note, L"Zuv_WM_DLL: frmCommControl: CorvixCtl1 refused in-place activation (0x%08lX)\n",
                static_cast<unsigned long>(hosted_->activation()));
      OutputDebugStringW(note);
    }
    control_ = hosted_->dispatch();
  }
  ~ComControl() override {
    control_ = nullptr;
    Unload();
  }
  ComControl(const ComControl&) = delete;
  ComControl& operator=(const ComControl&) = delete;

  std::int32_t DevOpen(const std::shared_ptr<kit::PortakDev>& device) override {
    IDispatch* object = nullptr;
    if (device) {
      if (face_ == nullptr || face_->device() != device) {
        if (face_ != nullptr) face_->Release();
        face_ = nullptr;
        face_ = new com::ComPortakDev(device);
      }
      object = face_;
    }
    std::vector<VARIANT> args{ByRef(VT_DISPATCH, &object)};
    return Result("DevOpen", control::dispid::kDevOpen, args);
  }

  void DevClose() override {
    std::vector<VARIANT> args;
    VARIANT result = Call("DevClose", control::dispid::kDevClose, args);
    VariantClear(&result);
  }

  std::int32_t App_GetStatus(std::string& Info_A, std::string& Info_B, std::string& Info_C) override {
    BstrSlot a(Info_A), b(Info_B), c(Info_C);
    std::vector<VARIANT> args{ByRef(VT_BSTR, a.slot()), ByRef(VT_BSTR, b.slot()), ByRef(VT_BSTR, c.slot())};
    const std::int32_t code = Result("App_GetStatus", control::dispid::kApp_GetStatus, args);
    Info_A = a.text();
    Info_B = b.text();
    Info_C = c.text();
    return code;
  }

  std::int32_t StampaRapportoX(const std::string& TipoRapporto) override {
    BstrSlot kind(TipoRapporto);
    std::vector<VARIANT> args{ByRef(VT_BSTR, kind.slot())};
    return Result("StampaRapportoX", control::dispid::kStampaRapportoX, args);
  }

  std::int32_t Preset_Write_Flags(std::int32_t Id, const std::string& Valore) override {
    LONG id = Id;
    BstrSlot value(Valore);
    std::vector<VARIANT> args{ByRef(VT_I4, &id), ByRef(VT_BSTR, value.slot())};
    return Result("Preset_Write_Flags", control::dispid::kPreset_Write_Flags, args);
  }

 private:
  // Calls member id with args in their declared order. A failed call throws HresultError with
  // the control's own description of the failure.
  VARIANT Call(const char* member, DISPID id, std::vector<VARIANT>& args) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excepinfo{};
    UINT arg_err = 0;
    const HRESULT hr =
        control_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &excepinfo, &arg_err);
    if (FAILED(hr)) {
      HRESULT code = hr;
      std::string what = std::string("Corvix.CorvixCtl.") + member + ": ";
      if (hr == DISP_E_EXCEPTION) {
        if (excepinfo.pfnDeferredFillIn != nullptr) excepinfo.pfnDeferredFillIn(&excepinfo);
        if (FAILED(excepinfo.scode)) code = excepinfo.scode;
        what += excepinfo.bstrDescription != nullptr ? com::FromBstr(excepinfo.bstrDescription) : "the call failed";
      } else {
        what += "the call failed";
      }
      SysFreeString(excepinfo.bstrSource);
      SysFreeString(excepinfo.bstrDescription);
      SysFreeString(excepinfo.bstrHelpFile);
      throw com::HresultError(code, what + " (" + HexCode(code) + ")");
    }
    return result;
  }

  // A call whose result is a 32-bit code.
  std::int32_t Result(const char* member, DISPID id, std::vector<VARIANT>& args) {
    VARIANT result = Call(member, id, args);
    const HRESULT hr = VariantChangeType(&result, &result, 0, VT_I4);
    const std::int32_t code = SUCCEEDED(hr) ? V_I4(&result) : 0;
    VariantClear(&result);
    if (FAILED(hr)) throw com::HresultError(hr, std::string("Corvix.CorvixCtl.") + member + ": the result is not a number");
    return code;
  }

  // The control goes before the device object's face and its form, and COM after them all.
  void Unload() {
    hosted_.reset();
    if (face_ != nullptr) face_->Release();
    face_ = nullptr;
    form_.reset();
    if (initialized_) CoUninitialize();
    initialized_ = false;
  }

  bool initialized_ = false;
  std::unique_ptr<HiddenForm> form_;
  std::unique_ptr<com::HostedControl> hosted_;
  IDispatch* control_ = nullptr;
  com::ComPortakDev* face_ = nullptr;
};

}  // namespace

std::unique_ptr<ApplicationControl> NewSystemControl(platform::MessageLoop&) { return std::make_unique<ComControl>(); }

}  // namespace zuv::driver::device
