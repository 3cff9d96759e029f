// Corvix.ocx through the registry as its hosts see it: CorvixCtl called by dispatch identifier
// over a COM device object (a scripted stand-in for the kit's PortakDev that answers through
// the thread's messages, as the real one does), its AppData event and property-change
// notifications through connection points, its saved properties and container interfaces, and
// KesmoService.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "com/tests/client_fixtures.h"
#include "com/toolkit/control_host.h"
#include "com/toolkit/errors.h"
#include "com/toolkit/text.h"
#include "control/corvix_members.h"
#include "corvix_idl.h"
#include "portak_channel_idl.h"

namespace {

using zuv::com::Bstr;
namespace dispid = zuv::control::dispid;
namespace kesmo_dispid = zuv::control::kesmo_dispid;
using zuv::com::testing::Call;
using zuv::com::testing::Ref;
using zuv::com::testing::RefCounted;
using zuv::com::testing::Result;
using zuv::com::testing::Text;

// A frame field: one length character (32 + length), then the text.
std::string Field(const std::string& text) { return std::string(1, static_cast<char>(32 + text.size())) + text; }

// The device object: records every frame sent and answers each with the next scripted reply,
// posted to the thread's message queue, so it reaches the control while it waits.
class FakeDevice final : public IPortakChannel, public IDispatch, private RefCounted {
 public:
  // One scripted answer to a sent frame; accept false makes SendFrame report the frame as refused,
  // and then nothing is posted back.
  struct Reply {
    std::string frame;  // the response's fields
    bool accept = true;
  };

  // Creates a message-only window whose WM_APP messages deliver the queued answers; the window's
  // user data points back at this object so the static WindowProc can find it.
  FakeDevice() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &FakeDevice::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZuvFakeDevice";
    RegisterClassW(&wc);  // already registered by an earlier device: fine
    window_ = CreateWindowExW(0, L"ZuvFakeDevice", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    // Without this pointer WindowProc would find no object and would drop every posted answer.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // Releases the client reference taken in RegisterClient, if the control never unregistered.
  ~FakeDevice() override {
    DestroyWindow(window_);
    if (client_ != nullptr) client_->Release();
  }

  // Answers consumed in order, one per SendFrame call; when the queue is empty the frame is
  // refused.
  std::deque<Reply> replies;
  // Every frame that SendFrame accepted or refused, as text, in sending order; frames failed
  // through send_failure are not recorded.
  std::vector<std::string> sent;
  HRESULT send_failure = S_OK;  // SendFrame fails with this when set
  // Counts of RegisterClient and UnregisterClient calls, which the tests compare against 1.
  int registered = 0, unregistered = 0;
  IDispatch* client() const { return client_; }

  // Delivers an unsolicited frame through the client's AsyncNotify, as the link does.
  void Unsolicited(const std::string& frame, short err_code) { Call(dispid::kAsyncNotify, frame, nullptr, err_code); }

  // IUnknown and IPortakChannel share one pointer, and IDispatch has its own; each successful
  // answer adds a reference for the caller.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPortakChannel)) {
      *object = static_cast<IPortakChannel*>(this);
    } else if (IsEqualIID(riid, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

  // The control hands itself over as the client; a client from an earlier registration is released
  // first, so at most one reference is held.
  HRESULT STDMETHODCALLTYPE RegisterClient(LONG channel, IDispatch** client, short* result) override {
    EXPECT_EQ(channel, 19);
    ++registered;
    if (client_ != nullptr) client_->Release();
    client_ = *client;
    client_->AddRef();
    *result = 0;
    return S_OK;
  }
  // Drops the client so no later answer or unsolicited frame reaches the control.
  HRESULT STDMETHODCALLTYPE UnregisterClient(LONG channel, short* result) override {
    EXPECT_EQ(channel, 19);
    ++unregistered;
    if (client_ != nullptr) client_->Release();
    client_ = nullptr;
    *result = 0;
    return S_OK;
  }
  // A set send_failure returns before the frame is recorded or answered, so the control sees only
  // the failed HRESULT.
  HRESULT STDMETHODCALLTYPE SendFrame(BSTR* frame, VARIANT_BOOL* accepted) override {
    if (FAILED(send_failure)) return send_failure;
    sent.push_back(zuv::com::FromBstr(*frame));
    Reply reply;
    // With no scripted reply the default Reply would accept, so acceptance is forced to false
    // here; a scripted reply then overrides both fields.
    reply.accept = !replies.empty();
    if (!replies.empty()) {
      reply = replies.front();
      replies.pop_front();
    }
    *accepted = reply.accept ? VARIANT_TRUE : VARIANT_FALSE;
    if (reply.accept) {
      // The command number is the four characters after the leading character; for "$1027"
      // followed by a field this gives 1027, which Notify later hands back as Addr.
      const short command = static_cast<short>(std::stoi(sent.back().substr(1, 4)));
      pending_.push_back({reply.frame, command});
      // The answer is posted rather than called, so it arrives only once the control pumps
      // messages while waiting, as the real device would.
      PostMessageW(window_, WM_APP, 0, 0);
    }
    return S_OK;
  }

  // No type information: callers must use the control's own dispatch identifiers, and any Invoke
  // on this object fails.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  // An answer waiting for its WM_APP message, with the command number it answers.
  struct Pending {
    std::string frame;
    short command;
  };

  // Each WM_APP message delivers exactly one pending answer, oldest first, so two sends give two
  // posts and two Notify calls in order.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message != WM_APP) return DefWindowProcW(window, message, w, l);
    auto* self = reinterpret_cast<FakeDevice*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && !self->pending_.empty()) {
      Pending p = self->pending_.front();
      self->pending_.pop_front();
      self->Call(dispid::kNotify, p.frame, &p.command, 0);
    }
    return 0;
  }

  // Notify(Frame, Addr, ErrCode) or AsyncNotify(Frame, ErrCode), all by reference.
  void Call(DISPID id, const std::string& frame, short* addr, short err_code) {
    // Without a bound client the frame is silently dropped.
    if (client_ == nullptr) return;
    BSTR text = zuv::com::ToBstr(frame);
    // The arguments are built last to first: ErrCode, then Addr if present, then Frame, because
    // rgvarg holds parameters in reverse order.
    std::vector<VARIANT> args;
    VARIANT v;
    V_VT(&v) = VT_BYREF | VT_I2;
    // err_code is a local copy, so anything the control writes back through the reference is
    // discarded.
    V_I2REF(&v) = &err_code;
    args.push_back(v);
    if (addr != nullptr) {
      // v still carries VT_BYREF | VT_I2 from the ErrCode entry, so only the pointer needs
      // changing.
      V_I2REF(&v) = addr;
      args.push_back(v);
    }
    V_VT(&v) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&v) = &text;
    args.push_back(v);  // rgvarg is in reverse order: Frame last
    // No named arguments: a plain method call with two or three positional arguments.
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    EXCEPINFO excepinfo{};
    client_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &excepinfo, nullptr);
    // The control may fill EXCEPINFO on failure; its strings are freed here, and SysFreeString
    // accepts the null ones left by a success.
    SysFreeString(excepinfo.bstrSource);
    SysFreeString(excepinfo.bstrDescription);
    SysFreeString(excepinfo.bstrHelpFile);
    SysFreeString(text);
  }

  HWND window_ = nullptr;
  IDispatch* client_ = nullptr;
  std::deque<Pending> pending_;
};

// An event sink for __CorvixCtl and IPropertyNotifySink.
class Sink final : public IDispatch, public IPropertyNotifySink, private RefCounted {
 public:
  // One entry per AppData event: the binMode flag and the inData text.
  std::vector<std::pair<bool, std::wstring>> app_data;
  // Dispatch identifiers passed to OnChanged, in arrival order.
  std::vector<DISPID> changed;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // The source interface __CorvixCtl is answered with the IDispatch face, since events arrive
    // through Invoke.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, DIID___CorvixCtl)) {
      *object = static_cast<IDispatch*>(this);
    } else if (IsEqualIID(riid, IID_IPropertyNotifySink)) {
      *object = static_cast<IPropertyNotifySink*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // Only identifier 1 with two arguments is taken as AppData; any other call is refused so
    // unexpected events are not recorded.
    if (id != 1 || params->cArgs != 2) return DISP_E_MEMBERNOTFOUND;
    // AppData(binMode, inData), both by reference.
    EXPECT_EQ(V_VT(&params->rgvarg[1]), VT_BYREF | VT_BOOL);
    EXPECT_EQ(V_VT(&params->rgvarg[0]), VT_BYREF | VT_BSTR);
    // rgvarg[1] is the first parameter (binMode) and rgvarg[0] the second (inData), following the
    // reverse order of dispatch arguments.
    app_data.emplace_back(*V_BOOLREF(&params->rgvarg[1]) != VARIANT_FALSE, Text(*V_BSTRREF(&params->rgvarg[0])));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE OnChanged(DISPID id) override {
    changed.push_back(id);
    return S_OK;
  }
  // Always allows edits; the tests only observe OnChanged.
  HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID) override { return S_OK; }
};

// A property bag in memory, as a container keeps one.
class Bag final : public IPropertyBag, private RefCounted {
 public:
  // Keyed by property name; values are kept in text form, as Read and Write convert them.
  std::map<std::wstring, std::wstring> values;  // as text

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyBag)) {
      *object = static_cast<IPropertyBag*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

  // A missing name answers E_INVALIDARG so the loader keeps its default; otherwise the text is
  // converted to the type the caller preset in value, or handed back as a string when that type is
  // VT_EMPTY.
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    auto it = values.find(name);
    if (it == values.end()) return E_INVALIDARG;
    const VARTYPE wanted = V_VT(value);
    VARIANT text;
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(it->second.c_str());
    // For example "5000" read with VT_I4 preset becomes the number 5000 through VariantChangeType.
    HRESULT hr = wanted == VT_EMPTY ? VariantCopy(value, &text) : VariantChangeType(value, &text, 0, wanted);
    VariantClear(&text);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* value) override {
    VARIANT text;
    VariantInit(&text);
    // Booleans as VB stores them in a text form: "-1" or "0".
    HRESULT hr = V_VT(value) == VT_BOOL ? S_OK : VariantChangeType(&text, value, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    // VARIANT_TRUE is nonzero, so any true value is stored as "-1" and false as "0".
    values[name] = V_VT(value) == VT_BOOL ? (V_BOOL(value) ? L"-1" : L"0") : Text(V_BSTR(&text));
    VariantClear(&text);
    return S_OK;
  }
};

// The registry key name of CorvixCtl's class, whose server is Corvix.ocx.
constexpr const wchar_t* kCorvixClass = L"{34EAEA39-1E5F-496F-916E-63A5A431209A}";

// Each test checks its own objects: when nothing of Corvix.ocx lived as it started, nothing
// lives when it ends, whatever ran before it.
class CorvixClient : public ::testing::Test {
 protected:
  // none_before_ is sampled before the control exists; CanUnloadNow answering S_OK means no object
  // of the server lives yet, and TearDown compares against this.
  void SetUp() override {
    ASSERT_TRUE(server_.loaded()) << "is Corvix.ocx registered?";
    none_before_ = server_.CanUnloadNow() == S_OK;
    // The apartment must be entered before CoCreateInstance; TearDown leaves it with
    // CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(CoCreateInstance(CLSID_CorvixCtl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&control_)),
              S_OK)
        << "is Corvix.ocx registered?";
    // Created here but bound only by Open or a test's own DevOpen call; TearDown releases it.
    device_ = new FakeDevice();
  }
  void TearDown() override {
    // Close must come before Release: while bound, the device object holds the control as its
    // client and the control holds the device object, so neither would go away otherwise.
    if (control_ != nullptr) {
      // As a container closes a control it lets go: the control drops its device object,
      // which holds the control as its client while bound.
      IOleObject* ole = nullptr;
      if (SUCCEEDED(control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)))) {
        ole->Close(OLECLOSE_NOSAVE);
        ole->Release();
      }
      control_->Release();
    }
    // Released after the control, so it drops any client it still holds before the object count is
    // checked.
    if (device_ != nullptr) device_->Release();
    if (none_before_) {
      EXPECT_EQ(server_.CanUnloadNow(), S_OK) << "an object of this test still lives";
    }
    CoUninitialize();
  }

  // DevOpen with the device object, which answers the two identification requests.
  LONG Open() {
    // The first answer carries code 0, a second field and the model name as the third field; the
    // second answer carries code 0 and the version as the second field.
    device_->replies.push_back({Field("0") + Field("x") + Field("Quentra 80")});
    device_->replies.push_back({Field("0") + Field("2.15")});
    IDispatch* device = device_;
    Result r;
    // The device is passed by reference as VT_DISPATCH, as a script passes an object variable.
    Call(control_, dispid::kDevOpen, {Ref(VT_DISPATCH, &device)}, r);
    EXPECT_EQ(r.hr, S_OK);
    // The register code the control returns, 0 on success.
    return r.code();
  }

  template <class Interface>
  Interface* As(const IID& iid) {
    Interface* p = nullptr;
    EXPECT_EQ(control_->QueryInterface(iid, reinterpret_cast<void**>(&p)), S_OK);
    return p;
  }

  IDispatch* control_ = nullptr;
  FakeDevice* device_ = nullptr;

 private:
  // Loads the server registered under kCorvixClass so its CanUnloadNow can be asked directly.
  zuv::com::testing::Server server_{kCorvixClass};
  bool none_before_ = false;
};

// Open must send the two identification frames ("$1002" with fields "1" and "2") and keep the
// answered model and version as properties.
TEST_F(CorvixClient, DevOpenIdentifiesTheRegisterAndDevCloseLetsGo) {
  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(device_->registered, 1);
  // Compares against the very IDispatch pointer the test created, not merely an equivalent one.
  EXPECT_EQ(device_->client(), control_) << "the device object calls the control's own face";
  ASSERT_EQ(device_->sent.size(), 2u);
  EXPECT_EQ(device_->sent[0], "$1002" + Field("1"));
  EXPECT_EQ(device_->sent[1], "$1002" + Field("2"));
  Result model, version;
  Call(control_, dispid::kECRModel, {}, model, DISPATCH_PROPERTYGET);
  EXPECT_EQ(Text(V_BSTR(&model.value)), L"Quentra 80");
  Call(control_, dispid::kAppVersion, {}, version, DISPATCH_PROPERTYGET);
  EXPECT_EQ(Text(V_BSTR(&version.value)), L"2.15");

  // DevClose unregisters from the device object, so its client reference is gone afterwards.
  Result closed;
  Call(control_, dispid::kDevClose, {}, closed);
  EXPECT_EQ(closed.hr, S_OK);
  EXPECT_EQ(device_->unregistered, 1);
  EXPECT_EQ(device_->client(), nullptr);
  // A second DevClose has no device object bound and fails with an exception.
  Result again;
  Call(control_, dispid::kDevClose, {}, again);
  EXPECT_EQ(again.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(again.excepinfo.scode, static_cast<HRESULT>(0x800A005B)) << "no device object bound";
}

TEST_F(CorvixClient, CommandsTravelAsFramesAndAnswersComeBackByReference) {
  ASSERT_EQ(Open(), 0);
  // App_Correzione(2): command 1027 with the decimal field.
  device_->replies.push_back({Field("0")});
  // Arguments go by reference, so the control may write through them as a script variable would
  // see.
  short tipo = 2;
  Result correction;
  Call(control_, dispid::kApp_Correzione, {Ref(VT_I2, &tipo)}, correction);
  ASSERT_EQ(correction.hr, S_OK);
  EXPECT_EQ(correction.code(), 0);
  // The decimal value 2 becomes the single field of command 1027.
  EXPECT_EQ(device_->sent.back(), "$1027" + Field("2"));

  // App_GetStatus fills its three strings from fields 2 to 4.
  device_->replies.push_back({Field("0") + Field("A1") + Field("B2") + Field("C3")});
  // a starts with text to show it is replaced; b and c start null to show null references are
  // filled too.
  BSTR a = SysAllocString(L"old"), b = nullptr, c = nullptr;
  Result status;
  Call(control_, dispid::kApp_GetStatus, {Ref(VT_BSTR, &a), Ref(VT_BSTR, &b), Ref(VT_BSTR, &c)}, status);
  ASSERT_EQ(status.hr, S_OK);
  EXPECT_EQ(status.code(), 0);
  EXPECT_EQ(Text(a), L"A1");
  EXPECT_EQ(Text(b), L"B2");
  EXPECT_EQ(Text(c), L"C3");
  // The strings the control wrote back belong to the caller and are freed here.
  SysFreeString(a);
  SysFreeString(b);
  SysFreeString(c);

  // Preset_Read_Flags(5, Valore): field 4 of the response goes to Valore; a script variable
  // (a variant reference) receives it too.
  device_->replies.push_back({Field("0") + Field("") + Field("") + Field("ON")});
  // The frame carries the fields "2" and then the id 5, giving "$1090" followed by both.
  LONG id = 5;
  VARIANT valore;
  // Valore starts as a short integer and comes back as a string, so the control replaces the
  // variant's type rather than converting into it.
  V_VT(&valore) = VT_I2;
  V_I2(&valore) = 0;
  Result flags;
  Call(control_, dispid::kPreset_Read_Flags, {Ref(VT_I4, &id), Ref(VT_VARIANT, &valore)}, flags);
  ASSERT_EQ(flags.hr, S_OK);
  EXPECT_EQ(device_->sent.back(), "$1090" + Field("2") + Field("5"));
  ASSERT_EQ(V_VT(&valore), VT_BSTR);
  EXPECT_EQ(Text(V_BSTR(&valore)), L"ON");
  VariantClear(&valore);

  // A register code other than 0 is passed through.
  device_->replies.push_back({Field("17")});
  Result refused;
  Call(control_, dispid::kApp_SubTotale, {}, refused);
  EXPECT_EQ(refused.code(), 17);
  // A command without arguments is sent as the bare "$1028" with no fields.
  EXPECT_EQ(device_->sent.back(), "$1028");
}

// The same answer serves both calls: without the optional argument the status value 12 from field
// 2 is the result; with it, field 3 ("E7") is written into the variant.
TEST_F(CorvixClient, GetStatusTakesAnOptionalExtendedCode) {
  ASSERT_EQ(Open(), 0);
  device_->replies.push_back({Field("0") + Field("12") + Field("E7")});
  Result without;
  Call(control_, dispid::kGetStatus, {}, without);
  ASSERT_EQ(without.hr, S_OK);
  EXPECT_EQ(without.code(), 12) << "the status value when the code is 0";

  device_->replies.push_back({Field("0") + Field("12") + Field("E7")});
  VARIANT ext;
  // An empty variant stands for a script variable that was never assigned.
  VariantInit(&ext);
  Result with;
  Call(control_, dispid::kGetStatus, {Ref(VT_VARIANT, &ext)}, with);
  ASSERT_EQ(with.hr, S_OK);
  ASSERT_EQ(V_VT(&ext), VT_BSTR);
  EXPECT_EQ(Text(V_BSTR(&ext)), L"E7");
  VariantClear(&ext);
}

TEST_F(CorvixClient, FailuresOfTheDeviceObjectFailTheCall) {
  ASSERT_EQ(Open(), 0);
  // SendFrame now fails before recording anything, and the control turns the HRESULT into a
  // dispatch exception carrying the same scode.
  device_->send_failure = E_ACCESSDENIED;
  Result failed;
  Call(control_, dispid::kApp_SubTotale, {}, failed);
  EXPECT_EQ(failed.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(failed.excepinfo.scode, E_ACCESSDENIED);
  // Reset so later sends are accepted or refused by the reply queue again.
  device_->send_failure = S_OK;

  // Not accepted for transmission: -2.
  device_->replies.push_back({"", false});
  Result refused;
  Call(control_, dispid::kApp_SubTotale, {}, refused);
  EXPECT_EQ(refused.code(), -2);

  // An object that is not a device object of the kit.
  IDispatch* not_a_device = control_;
  Result wrong;
  Call(control_, dispid::kDevOpen, {Ref(VT_DISPATCH, &not_a_device)}, wrong);
  EXPECT_EQ(wrong.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(wrong.excepinfo.scode, DISP_E_TYPEMISMATCH);
}

TEST_F(CorvixClient, UnsolicitedFramesArriveAsAppDataEvents) {
  // Released at the end of the test; the connection point's reference keeps it alive until
  // Unadvise.
  Sink* sink = new Sink();
  IConnectionPointContainer* container = As<IConnectionPointContainer>(IID_IConnectionPointContainer);
  ASSERT_NE(container, nullptr);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(DIID___CorvixCtl, &point), S_OK);
  DWORD cookie = 0;
  // Advised before Open so no event raised during or after binding is lost.
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink), &cookie), S_OK);

  ASSERT_EQ(Open(), 0);
  // Error code 0 marks text, delivered with binMode false; 1 marks bytes written in hexadecimal,
  // delivered with binMode true and decoded as "414243" to "ABC".
  device_->Unsolicited(Field("hello"), 0);      // text
  device_->Unsolicited(Field("414243"), 1);     // bytes in hexadecimal
  // The control hands queued frames on from its timer: let the thread's messages run.
  while (sink->app_data.size() < 2) {
    MSG msg;
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(sink->app_data[0], std::make_pair(false, std::wstring(L"hello")));
  EXPECT_EQ(sink->app_data[1], std::make_pair(true, std::wstring(L"ABC")));

  // The second Unadvise with the same cookie must find no connection.
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
  point->Release();
  container->Release();
  sink->Release();
}

TEST_F(CorvixClient, AppVersionChangesAreToldToTheContainer) {
  Sink* sink = new Sink();
  IConnectionPointContainer* container = As<IConnectionPointContainer>(IID_IConnectionPointContainer);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, &point), S_OK);
  DWORD cookie = 0;
  // The sink is advised through its IPropertyNotifySink face, the interface this connection point
  // calls.
  ASSERT_EQ(point->Advise(static_cast<IPropertyNotifySink*>(sink), &cookie), S_OK);
  IPersistStreamInit* persist = As<IPersistStreamInit>(IID_IPersistStreamInit);
  // A fresh control starts clean, so the change below is the only cause of dirtiness.
  EXPECT_EQ(persist->IsDirty(), S_FALSE);

  BSTR version = SysAllocString(L"3.0");
  VARIANT arg;
  V_VT(&arg) = VT_BSTR;
  V_BSTR(&arg) = version;
  Result put;
  // Exactly one OnChanged is expected for one property put.
  Call(control_, dispid::kAppVersion, {arg}, put, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(put.hr, S_OK);
  ASSERT_EQ(sink->changed.size(), 1u);
  // The property's identifier as the type library gives it.
  DISPID app_version = DISPID_UNKNOWN;
  LPOLESTR name = const_cast<LPOLESTR>(L"AppVersion");
  ASSERT_EQ(control_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &app_version), S_OK);
  EXPECT_EQ(sink->changed[0], app_version);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  // The Call helper does not take ownership of the string in arg, so it is freed here.
  SysFreeString(version);

  point->Unadvise(cookie);
  point->Release();
  persist->Release();
  container->Release();
  sink->Release();
}

TEST_F(CorvixClient, SavedPropertiesRoundTripThroughBagAndStream) {
  // A property bag with a time-out below the lower limit of the TimeOut property: applied.
  Bag* bag = new Bag();
  // Values are text; Read converts them to the type the control asks for.
  bag->values[L"AppVersion"] = L"1.2";
  bag->values[L"TimeOut"] = L"5000";
  IPersistPropertyBag* persist_bag = As<IPersistPropertyBag>(IID_IPersistPropertyBag);
  ASSERT_EQ(persist_bag->Load(bag, nullptr), S_OK);
  Result timeout;
  Call(control_, dispid::kTimeOut, {}, timeout, DISPATCH_PROPERTYGET);
  // 5000 is kept as loaded even though it lies below the property's lower limit.
  EXPECT_EQ(timeout.code(), 5000);

  Bag* saved = new Bag();
  // fClearDirty TRUE and fSaveAllProperties FALSE: only values that differ from their defaults
  // need to be written.
  ASSERT_EQ(persist_bag->Save(saved, TRUE, FALSE), S_OK);
  EXPECT_EQ(saved->values[L"AppVersion"], L"1.2");
  EXPECT_EQ(saved->values[L"TimeOut"], L"5000");
  EXPECT_EQ(saved->values.count(L"ECRModel"), 0u) << "defaults need not be stored";
  saved->Release();
  bag->Release();
  persist_bag->Release();

  // The stream form, read back into a second control.
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  IPersistStreamInit* persist = As<IPersistStreamInit>(IID_IPersistStreamInit);
  ULARGE_INTEGER size{};
  // GetSizeMax must equal the exact number of bytes Save writes, which the current-position Seek
  // below reads off.
  ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
  ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
  ULARGE_INTEGER end{};
  LARGE_INTEGER zero{};
  // A zero move from the current position reports how far Save advanced the stream.
  stream->Seek(zero, STREAM_SEEK_CUR, &end);
  EXPECT_EQ(end.QuadPart, size.QuadPart);
  // Back to the start so the second control reads from the first byte.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  persist->Release();

  IPersistStreamInit* other = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_CorvixCtl, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStreamInit,
                             reinterpret_cast<void**>(&other)),
            S_OK);
  // A brand-new control loads the stream and must end with the same TimeOut and AppVersion.
  ASSERT_EQ(other->Load(stream), S_OK);
  IDispatch* other_dispatch = nullptr;
  other->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&other_dispatch));
  Result other_timeout, other_version;
  Call(other_dispatch, dispid::kTimeOut, {}, other_timeout, DISPATCH_PROPERTYGET);
  EXPECT_EQ(other_timeout.code(), 5000);
  Call(other_dispatch, dispid::kAppVersion, {}, other_version, DISPATCH_PROPERTYGET);
  EXPECT_EQ(Text(V_BSTR(&other_version.value)), L"1.2");

  // A stream that holds something else is refused.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  // Fourteen bytes overwrite the start of the saved form, so the header no longer matches and Load
  // must fail.
  stream->Write("junk-junk-junk", 14, nullptr);
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  EXPECT_FALSE(SUCCEEDED(other->Load(stream)));
  other_dispatch->Release();
  other->Release();
  stream->Release();
}

// A stream cut anywhere short answers a storage code, never a Visual Basic one, and the control
// keeps its properties.
TEST_F(CorvixClient, ATruncatedStreamFailsWithAStorageCodeAndChangesNothing) {
  // The saved form of a control whose AppVersion and TimeOut differ from their defaults.
  BSTR version = SysAllocString(L"7.1");
  VARIANT arg;
  V_VT(&arg) = VT_BSTR;
  V_BSTR(&arg) = version;
  Result put;
  // The Result put is reused for both puts; only the saved form matters here.
  Call(control_, dispid::kAppVersion, {arg}, put, DISPATCH_PROPERTYPUT);
  SysFreeString(version);
  V_VT(&arg) = VT_I4;
  V_I4(&arg) = 20000;
  Call(control_, dispid::kTimeOut, {arg}, put, DISPATCH_PROPERTYPUT);
  IPersistStreamInit* persist = As<IPersistStreamInit>(IID_IPersistStreamInit);
  IStream* whole = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &whole), S_OK);
  ASSERT_EQ(persist->Save(whole, TRUE), S_OK);
  persist->Release();
  STATSTG stat{};
  ASSERT_EQ(whole->Stat(&stat, STATFLAG_NONAME), S_OK);
  // The saved form is read back whole, through Stat's size, to be replayed in prefixes.
  const ULONG size = static_cast<ULONG>(stat.cbSize.QuadPart);
  std::string saved(size, '\0');
  LARGE_INTEGER zero{};
  whole->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  ASSERT_EQ(whole->Read(saved.data(), size, &read), S_OK);
  ASSERT_EQ(read, size);
  whole->Release();

  // Every prefix from 0 bytes up to one byte short is tried, so each possible cut point of every
  // field is covered.
  for (ULONG cut = 0; cut < size; ++cut) {
    SCOPED_TRACE(cut);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    // cut is 0 on the first pass, which writes an empty stream.
    stream->Write(saved.data(), cut, nullptr);
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    IPersistStreamInit* other = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_CorvixCtl, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStreamInit,
                               reinterpret_cast<void**>(&other)),
              S_OK);
    // A short stream must answer STG_E_READFAULT, not a Visual Basic error code.
    EXPECT_EQ(other->Load(stream), STG_E_READFAULT);
    IDispatch* other_dispatch = nullptr;
    other->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&other_dispatch));
    Result timeout, app_version;
    Call(other_dispatch, dispid::kTimeOut, {}, timeout, DISPATCH_PROPERTYGET);
    // Nothing is applied from a partial load: TimeOut stays at its default of 8000 and AppVersion
    // stays empty.
    EXPECT_EQ(timeout.code(), 8000) << "the default";
    Call(other_dispatch, dispid::kAppVersion, {}, app_version, DISPATCH_PROPERTYGET);
    EXPECT_EQ(Text(V_BSTR(&app_version.value)), L"");
    other_dispatch->Release();
    other->Release();
    stream->Release();
  }
}

// Without a device object every command answers "object not set" (91), whatever its input,
// and the message names the member.
TEST_F(CorvixClient, AppOutputWithoutADeviceIsObjectNotSetForAnyInput) {
  // A short, a medium and a very long input all take the same path, since no device object is
  // bound.
  for (const std::size_t length : {std::size_t{3}, std::size_t{112}, std::size_t{100000}}) {
    SCOPED_TRACE(length);
    Bstr data(std::string(length, 'Q'));
    VARIANT bin, out;
    V_VT(&bin) = VT_BOOL;
    V_BOOL(&bin) = VARIANT_TRUE;
    V_VT(&out) = VT_BSTR;
    V_BSTR(&out) = data.get();
    Result r;
    Call(control_, dispid::kAppOutput, {bin, out}, r);
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.excepinfo.scode, static_cast<HRESULT>(0x800A005B));
    // rfind with position 0 checks only that the description starts with "AppOutput: ".
    EXPECT_EQ(Text(r.excepinfo.bstrDescription).rfind(L"AppOutput: ", 0), 0u) << Text(r.excepinfo.bstrDescription);
  }
}

TEST_F(CorvixClient, ContainerInterfaces) {
  IOleObject* ole = As<IOleObject>(IID_IOleObject);
  ASSERT_NE(ole, nullptr);
  // 3000 twips at 2540/1440 HIMETRIC per twip gives 5292.
  SIZEL asked{5292, 5292};  // 3000 twips
  EXPECT_EQ(ole->SetExtent(DVASPECT_CONTENT, &asked), S_OK);
  SIZEL size{};
  ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  // The control keeps its own size whatever is asked: 285 twips is about 503 HIMETRIC.
  EXPECT_EQ(size.cx, 503) << "285 twips";
  EXPECT_EQ(size.cy, 503);
  DWORD misc = 0;
  ole->GetMiscStatus(DVASPECT_CONTENT, &misc);
  // Invisible at run time, so containers hide it when the form runs.
  EXPECT_NE(misc & OLEMISC_INVISIBLEATRUNTIME, 0u);
  CLSID clsid{};
  ole->GetUserClassID(&clsid);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_CorvixCtl));
  EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
  ole->Release();

  IProvideClassInfo2* info = As<IProvideClassInfo2>(IID_IProvideClassInfo2);
  GUID events{};
  // The default source interface must be the one the AppData sink connects to.
  ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
  EXPECT_TRUE(IsEqualGUID(events, DIID___CorvixCtl));
  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(info->GetClassInfo(&coclass), S_OK);
  TYPEATTR* attr = nullptr;
  coclass->GetTypeAttr(&attr);
  // The class information describes the coclass whose GUID is the control's class identifier.
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_TRUE(IsEqualGUID(attr->guid, CLSID_CorvixCtl));
  coclass->ReleaseTypeAttr(attr);
  coclass->Release();
  info->Release();

  // Registered as a control.
  HKEY key = nullptr;
  // The Control subkey lets containers list the class among insertable controls.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{34EAEA39-1E5F-496F-916E-63A5A431209A}\\Control", 0, KEY_READ,
                          &key),
            ERROR_SUCCESS);
  if (key != nullptr) RegCloseKey(key);
}

// The pixels of colour in a width x height picture drawn by the object's IViewObject::Draw.
int PixelsOf(IUnknown* object, COLORREF colour, int width, int height) {
  // Returns -1 for an object without IViewObject, otherwise the number of exactly matching pixels.
  IViewObject* view = nullptr;
  if (FAILED(object->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view)))) return -1;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes a top-down bitmap, so pixel i is row i / width, column i % width.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  // The section starts zeroed, so a green-free picture counts 0 for any colour with a nonzero
  // component.
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECTL bounds{0, 0, width, height};
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0), S_OK);
  // Drawing may be batched; the bits are only read after GDI has finished.
  GdiFlush();
  // A 32-bit pixel read as a DWORD holds blue in the low byte, so RGB(0,160,80) becomes
  // 0x0000A050.
  const DWORD wanted = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  int count = 0;
  // The top byte is masked off since it is not part of the colour.
  for (int i = 0; i < width * height; ++i) count += (static_cast<const DWORD*>(bits)[i] & 0xFFFFFF) == wanted ? 1 : 0;
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  view->Release();
  return count;
}

// The colour counted in the design-time picture.
constexpr COLORREF kPictureDisplayColour = RGB(0, 160, 80);  // the register's display in the picture

// A message-only window, the form the driver falls back to without a desktop.
class MessageOnlyForm {
 public:
  // Registering the class a second time fails and the existing registration is used.
  MessageOnlyForm() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZuvTestForm";
    RegisterClassW(&wc);
    // HWND_MESSAGE makes it message-only, so no desktop is needed.
    window_ = CreateWindowExW(0, L"ZuvTestForm", L"Form1", 0, 0, 0, 120, 60, HWND_MESSAGE, nullptr, wc.hInstance,
                              nullptr);
  }
  ~MessageOnlyForm() { DestroyWindow(window_); }
  HWND window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// Placed on a form by the toolkit's control site, as the driver places CorvixCtl1: sited,
// activated in place without a window, its events sunk, the picture drawn only while the form
// is designed.
TEST_F(CorvixClient, PlacedOnAFormItIsActivatedWindowlessAndRaisesEvents) {
  MessageOnlyForm form;
  ASSERT_NE(form.window(), nullptr);
  std::vector<std::pair<bool, std::wstring>> app_data;
  {
    // Going by the checks below, true places the control at run time, where nothing is drawn, and
    // false in design mode; the callback receives each event by identifier.
    zuv::com::HostedControl placed(form.window(), L"Corvix.CorvixCtl",
                                   {L"CorvixCtl1", true, [&](DISPID id, DISPPARAMS* params) {
                                      // Identifier 1 with two arguments is AppData, read with the
                                      // same reverse order as Sink::Invoke.
                                      ASSERT_EQ(id, 1);
                                      ASSERT_EQ(params->cArgs, 2u);
                                      app_data.emplace_back(*V_BOOLREF(&params->rgvarg[1]) != VARIANT_FALSE,
                                                            Text(*V_BSTRREF(&params->rgvarg[0])));
                                    }});
    EXPECT_EQ(placed.activation(), S_OK);
    EXPECT_TRUE(placed.in_place_active());
    EXPECT_TRUE(placed.windowless());
    EXPECT_TRUE(placed.events_connected());
    EXPECT_EQ(PixelsOf(placed.dispatch(), kPictureDisplayColour, 19, 19), 0) << "nothing is drawn at run time";

    // Unlike Open, the first answer's second field is "1", which the open still accepts with code
    // 0.
    device_->replies.push_back({Field("0") + Field("1") + Field("Quentra 80")});
    device_->replies.push_back({Field("0") + Field("2.15")});
    IDispatch* device = device_;
    Result opened;
    Call(placed.dispatch(), dispid::kDevOpen, {Ref(VT_DISPATCH, &device)}, opened);
    ASSERT_EQ(opened.hr, S_OK);
    EXPECT_EQ(opened.code(), 0);
    device_->Unsolicited(Field("hello"), 0);
    // Events reach the callback only while messages are dispatched.
    while (app_data.empty()) {
      MSG msg;
      ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
      DispatchMessageW(&msg);
    }
    EXPECT_EQ(app_data[0], std::make_pair(false, std::wstring(L"hello")));
  }
  // Letting go closed the control, which dropped the device object without unregistering: the
  // device object keeps its client until it goes itself (checked as the test ends).

  zuv::com::HostedControl designed(form.window(), L"Corvix.CorvixCtl", {L"CorvixCtl1", false, nullptr});
  EXPECT_TRUE(designed.in_place_active());
  // In design mode the control draws its picture.
  EXPECT_GT(PixelsOf(designed.dispatch(), kPictureDisplayColour, 19, 19), 0) << "the picture at design time";
  // The container switches to run mode and tells the control.
  IOleControl* control = nullptr;
  ASSERT_EQ(designed.dispatch()->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&control)), S_OK);
  // The control asks the site for the user-mode ambient again; the site still answers design mode,
  // so the picture stays.
  EXPECT_EQ(control->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE), S_OK);
  control->Release();
  EXPECT_GT(PixelsOf(designed.dispatch(), kPictureDisplayColour, 19, 19), 0) << "the site still says design time";

  // Placing an unregistered control must throw, and the error text must name the program
  // identifier.
  try {
    zuv::com::HostedControl missing(form.window(), L"Corvix.NoSuchControl", {});
    ADD_FAILURE() << "an unregistered control was placed";
  } catch (const zuv::com::HresultError& e) {
    EXPECT_NE(std::string(e.what()).find("Corvix.NoSuchControl"), std::string::npos) << e.what();
  }
}

// The control answers to every name of its dispatch table at the table's identifier
// (com_dispatch_table_test checks the table against the type library).
// The forwarded methods called directly, as an early-bound client calls them: a null argument or
// result slot fails the call with E_POINTER, and a result slot that was given is emptied before
// any argument is read.
TEST_F(CorvixClient, ForwardedMethodsRefuseNullPointersAfterEmptyingTheResult) {
  // The early-bound interface skips IDispatch's argument checks, so null pointers reach the
  // methods directly.
  _CorvixCtl* ctl = As<_CorvixCtl>(IID__CorvixCtl);
  ASSERT_NE(ctl, nullptr);
  Bstr text(std::string("X"));
  BSTR t = text.get();
  short word = 0;
  // Each case starts with 5 in the result slot so that emptying it to 0 is visible.
  LONG result = 5;
  struct Case {
    const char* call;
    std::function<HRESULT()> run;
    bool gives_result;  // passes &result
  };
  const Case cases[] = {
      {"StampaRapportoZ(null, result)", [&] { return ctl->StampaRapportoZ(nullptr, &result); }, true},
      {"StampaRapportoZ(text, null)", [&] { return ctl->StampaRapportoZ(&t, nullptr); }, false},
      {"AppOutput(true, null, result)", [&] { return ctl->AppOutput(VARIANT_TRUE, nullptr, &result); }, true},
      {"App_GetStatus(text, null, text, result)", [&] { return ctl->App_GetStatus(&t, nullptr, &t, &result); }, true},
      {"Notify(text, word, null)", [&] { return ctl->Notify(&t, &word, nullptr); }, false},
  };
  for (const Case& c : cases) {
    // Reset before each case because the previous case may have emptied it.
    result = 5;
    EXPECT_EQ(c.run(), E_POINTER) << c.call;
    // Cases without a result slot can only be checked for E_POINTER.
    if (c.gives_result) {
      EXPECT_EQ(result, 0) << c.call << ": the result slot is emptied first";
    }
  }
  ctl->Release();
}

TEST_F(CorvixClient, MembersAnswerAtTheirIdentifiers) {
  // Each name in the member table must resolve through GetIDsOfNames to the identifier recorded
  // beside it.
  for (const zuv::control::DispatchMember& m : zuv::control::kCorvixCtlDispatch) {
    // The names are copied character by character, which assumes they are plain ASCII.
    const std::wstring wide(m.name.begin(), m.name.end());
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(wide.c_str());
    ASSERT_EQ(control_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK) << m.name;
    EXPECT_EQ(id, m.id) << m.name;
  }
  Result version;
  Call(control_, dispid::kOcxVersione, {}, version, DISPATCH_PROPERTYGET);
  ASSERT_EQ(V_VT(&version.value), VT_BSTR) << "a variant holding a string";
  // The version is a string starting with the control's name and "  v. ".
  EXPECT_EQ(Text(V_BSTR(&version.value)).rfind(L"CorvixCtl.ocx  v. ", 0), 0u);
  BSTR tipo = SysAllocString(L"unused");
  Result reports;
  Call(control_, dispid::kStampaRapporti, {Ref(VT_BSTR, &tipo)}, reports);
  // StampaRapporti answers 2 for this input without a device bound.
  EXPECT_EQ(reports.code(), 2);
  SysFreeString(tipo);
  // A keyboard page out of range answers 3 before anything else, device or not.
  short page = 3, first = 1, count = 1;
  BSTR info = SysAllocString(L"");
  Result keyboard;
  Call(control_, dispid::kPreset_Write_Tastiera, {Ref(VT_I2, &page), Ref(VT_I2, &first), Ref(VT_I2, &count), Ref(VT_BSTR, &info)},
       keyboard);
  EXPECT_EQ(keyboard.code(), 3);
  SysFreeString(info);
}

TEST(KesmoServiceClient, ConvertsAndPicksFields) {
  // This test uses no fixture, so it loads the server, samples its object count and enters the
  // apartment itself.
  const zuv::com::testing::Server server(kCorvixClass);
  ASSERT_TRUE(server.loaded());
  const bool none_before = server.CanUnloadNow() == S_OK;
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    IDispatch* service = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_KesmoService, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&service)),
              S_OK);
    // Each byte becomes one character of the ANSI code page, and each character two hexadecimal
    // digits: A is 41, B is 42, and byte 80 stays 80.
    Bstr bytes(std::string("AB\x80"));
    BSTR in = bytes.get();
    Result hex;
    Call(service, kesmo_dispid::kCnvBinToHEX, {Ref(VT_BSTR, &in)}, hex);
    EXPECT_EQ(Text(V_BSTR(&hex.value)), L"414280") << "one byte of the ANSI code page per character";

    // The frame holds the fields "0" and "abc"; field 2 is "abc".
    Bstr frame(Field("0") + Field("abc"));
    BSTR f = frame.get();
    // length is passed by reference and receives the chosen field's length, 3.
    short field = 2, length = 0;
    Result got;
    Call(service, kesmo_dispid::kGetField, {Ref(VT_BSTR, &f), Ref(VT_I2, &field), Ref(VT_I2, &length)}, got);
    EXPECT_EQ(Text(V_BSTR(&got.value)), L"abc");
    EXPECT_EQ(length, 3) << "FieldLen is written back";

    LONG timeout = 1234;
    VARIANT value;
    V_VT(&value) = VT_I4;
    V_I4(&value) = timeout;
    Result put, read;
    // A put followed by a get must give back the same value.
    Call(service, kesmo_dispid::klpTimeOut, {value}, put, DISPATCH_PROPERTYPUT);
    Call(service, kesmo_dispid::klpTimeOut, {}, read, DISPATCH_PROPERTYGET);
    EXPECT_EQ(read.code(), 1234);
    // Released inside the block so the service is gone before CanUnloadNow is asked.
    service->Release();
  }
  if (none_before) {
    EXPECT_EQ(server.CanUnloadNow(), S_OK) << "the service still lives";
  }
  CoUninitialize();
}

}  // namespace
