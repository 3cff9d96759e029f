// Corvix.CorvixCtl on a container none of us wrote: the ATL host window of the system's atl
// DLL (Wine's, under wine64), loaded at run time. The control is placed on a window as a form
// container places it, activated, called through IDispatch, bound to a device object over an
// emulated register whose unsolicited frames arrive as AppData events, saved and reloaded
// through a stream and a property bag, and let go with the window, after which nothing of
// Corvix.ocx lives. The ATL host needs real windows: run under a display (Xvfb), see
// run_with_display.sh; without one the tests are skipped.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "com/driver_host/com_portak_dev.h"
#include "com/tests/client_fixtures.h"
#include "com/toolkit/text.h"
#include "control/corvix_members.h"
#include "control/frame.h"
#include "corvix_idl.h"
#include "kit/components/portak_dev.h"
#include "kit/components/testing/loop_wait.h"
#include "kit/components/testing/test_register.h"
#include "platform/message_loop.h"

namespace {

namespace dispid = zuv::control::dispid;
using zuv::kit::testing::RunLoopUntil;
using zuv::com::testing::Call;
using zuv::com::testing::Ref;
using zuv::com::testing::RefCounted;
using zuv::com::testing::Result;
using zuv::com::testing::Text;

constexpr const wchar_t* kCorvixClass = L"{34EAEA39-1E5F-496F-916E-63A5A431209A}";
constexpr const wchar_t* kProgId = L"Corvix.CorvixCtl";

// The entry points of the ATL DLL this test uses, declared from their documented signatures.
struct Atl {
  using AxWinInitFn = BOOL(WINAPI*)();
  using AxCreateControlExFn = HRESULT(WINAPI*)(LPCOLESTR name, HWND window, IStream* stream, IUnknown** container,
                                               IUnknown** control, REFIID sink_iid, IUnknown* sink);
  using AxGetControlFn = HRESULT(WINAPI*)(HWND window, IUnknown** control);
  using AdviseFn = HRESULT(WINAPI*)(IUnknown* points, IUnknown* sink, const IID* iid, DWORD* cookie);
  using UnadviseFn = HRESULT(WINAPI*)(IUnknown* points, const IID* iid, DWORD cookie);

  HMODULE dll = nullptr;
  const wchar_t* window_class = nullptr;  // the host window class the DLL registers
  AxCreateControlExFn AxCreateControlEx = nullptr;
  AxGetControlFn AxGetControl = nullptr;
  AdviseFn Advise = nullptr;
  UnadviseFn Unadvise = nullptr;

  // The first of the system's ATL DLLs that loads and registers its host window class.
  static const Atl& Get() {
    static const Atl atl = Load();
    return atl;
  }

 private:
  template <class Fn>
  static Fn Entry(HMODULE dll, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
  }
  static Atl Load() {
    const std::pair<const wchar_t*, const wchar_t*> candidates[] = {
        {L"atl.dll", L"AtlAxWin"}, {L"atl100.dll", L"AtlAxWin100"}, {L"atl110.dll", L"AtlAxWin110"}};
    for (const auto& [name, window_class] : candidates) {
      Atl atl;
      atl.dll = LoadLibraryW(name);
      if (atl.dll == nullptr) continue;
      auto init = Entry<AxWinInitFn>(atl.dll, "AtlAxWinInit");
      atl.AxCreateControlEx = Entry<AxCreateControlExFn>(atl.dll, "AtlAxCreateControlEx");
      atl.AxGetControl = Entry<AxGetControlFn>(atl.dll, "AtlAxGetControl");
      atl.Advise = Entry<AdviseFn>(atl.dll, "AtlAdvise");
      atl.Unadvise = Entry<UnadviseFn>(atl.dll, "AtlUnadvise");
      if (init != nullptr && init() && atl.AxCreateControlEx != nullptr && atl.AxGetControl != nullptr &&
          atl.Advise != nullptr && atl.Unadvise != nullptr) {
        atl.window_class = window_class;
        return atl;
      }
      FreeLibrary(atl.dll);
    }
    return Atl{};
  }
};

// The host's handler of the control's events (__CorvixCtl).
class EventSink final : public IDispatch, private RefCounted {
 public:
  std::vector<std::pair<bool, std::wstring>> app_data;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, DIID___CorvixCtl)) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // AppData(binMode, inData), both by reference.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (id != 1 || params->cArgs != 2) return DISP_E_MEMBERNOTFOUND;
    if (V_VT(&params->rgvarg[1]) != (VT_BYREF | VT_BOOL) || V_VT(&params->rgvarg[0]) != (VT_BYREF | VT_BSTR)) {
      return DISP_E_TYPEMISMATCH;
    }
    app_data.emplace_back(*V_BOOLREF(&params->rgvarg[1]) != VARIANT_FALSE, Text(*V_BSTRREF(&params->rgvarg[0])));
    return S_OK;
  }
};

// A property bag in memory, as a form keeps the properties of its controls.
class Bag final : public IPropertyBag, private RefCounted {
 public:
  std::map<std::wstring, VARIANT> values;

  ~Bag() override {
    for (auto& [name, value] : values) VariantClear(&value);
  }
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
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    auto it = values.find(name);
    if (it == values.end()) return E_INVALIDARG;
    const VARTYPE wanted = V_VT(value);
    VariantInit(value);
    return wanted == VT_EMPTY ? VariantCopy(value, &it->second) : VariantChangeType(value, &it->second, 0, wanted);
  }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* value) override {
    VARIANT& slot = values[name];
    VariantClear(&slot);
    return VariantCopy(&slot, value);
  }
};

std::wstring GetText(IDispatch* control, DISPID id) {
  Result r;
  Call(control, id, {}, r, DISPATCH_PROPERTYGET);
  EXPECT_EQ(r.hr, S_OK);
  return V_VT(&r.value) == VT_BSTR ? Text(V_BSTR(&r.value)) : L"?";
}

LONG GetLong(IDispatch* control, DISPID id) {
  Result r;
  Call(control, id, {}, r, DISPATCH_PROPERTYGET);
  EXPECT_EQ(r.hr, S_OK);
  return r.code();
}

void PutText(IDispatch* control, DISPID id, const wchar_t* text) {
  VARIANT v;
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocString(text);
  Result r;
  Call(control, id, {v}, r, DISPATCH_PROPERTYPUT);
  VariantClear(&v);
  EXPECT_EQ(r.hr, S_OK);
}

void PutLong(IDispatch* control, DISPID id, LONG value) {
  VARIANT v;
  V_VT(&v) = VT_I4;
  V_I4(&v) = value;
  Result r;
  Call(control, id, {v}, r, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(r.hr, S_OK);
}

template <class Interface>
Interface* As(IUnknown* object, const IID& iid) {
  Interface* p = nullptr;
  EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&p)), S_OK);
  return p;
}

// The pixels of colour in a width x height picture drawn by the control's IViewObject::Draw.
int PixelsOf(IUnknown* control, COLORREF colour, int width, int height) {
  IViewObject* view = As<IViewObject>(control, IID_IViewObject);
  if (view == nullptr) return -1;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECTL bounds{0, 0, width, height};
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0), S_OK);
  GdiFlush();
  int count = 0;
  const auto* pixel = static_cast<const DWORD*>(bits);
  const DWORD wanted = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  for (int i = 0; i < width * height; ++i) count += (pixel[i] & 0xFFFFFF) == wanted ? 1 : 0;
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  view->Release();
  return count;
}

constexpr COLORREF kPictureDisplayColour = RGB(0, 160, 80);  // the register's display in the picture

// A form: a top-level window (not shown) whose child windows host controls through the ATL DLL. Each test
// checks that nothing of Corvix.ocx lives when it ends, if nothing did when it started.
class AtlContainer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(server_.loaded()) << "is Corvix.ocx registered?";
    none_before_ = server_.CanUnloadNow() == S_OK;
    if (Atl::Get().dll == nullptr) {
      GTEST_SKIP() << "no ATL DLL (atl.dll, atl100.dll, atl110.dll) with a host window";
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZuvAtlTestForm";
    RegisterClassW(&wc);
    form_ = CreateWindowExW(0, wc.lpszClassName, L"Form1", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 320, 240,
                            nullptr, nullptr, wc.hInstance, nullptr);
    if (form_ == nullptr) {
      GTEST_SKIP() << "no display: Wine creates no top-level window (run under Xvfb)";
    }
  }
  void TearDown() override {
    if (form_ != nullptr) DestroyWindow(form_);
    Pump();
    if (none_before_) {
      EXPECT_EQ(server_.CanUnloadNow(), S_OK) << "an object of Corvix.ocx still lives";
    }
    CoUninitialize();
  }

  // A child window of the form hosting the control, created from stream when one is given.
  HWND Place(IStream* stream = nullptr) {
    HWND window = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 200, form_, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(window, nullptr);
    IUnknown* container = nullptr;
    IUnknown* control = nullptr;
    EXPECT_EQ(Atl::Get().AxCreateControlEx(kProgId, window, stream, &container, &control, IID_NULL, nullptr), S_OK);
    if (container != nullptr) container->Release();
    if (control != nullptr) control->Release();
    return window;
  }

  // The control hosted by window, as its IDispatch (the caller releases it).
  static IDispatch* ControlOf(HWND window) {
    IUnknown* control = nullptr;
    EXPECT_EQ(Atl::Get().AxGetControl(window, &control), S_OK);
    if (control == nullptr) return nullptr;
    IDispatch* dispatch = As<IDispatch>(control, IID_IDispatch);
    control->Release();
    return dispatch;
  }

  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  zuv::com::testing::Server server_{kCorvixClass};
  bool none_before_ = false;
  HWND form_ = nullptr;
};

TEST_F(AtlContainer, TheHostWindowClassPlacesAndActivatesTheControl) {
  // As a dialog template or a form does it: the window's text names the control.
  HWND window = CreateWindowExW(0, Atl::Get().window_class, kProgId, WS_CHILD | WS_VISIBLE, 10, 10, 120, 80, form_,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  IDispatch* control = ControlOf(window);
  ASSERT_NE(control, nullptr);
  Pump();

  // Sited by the container, which keeps the control at its own size (285 by 285 twips).
  IOleObject* ole = As<IOleObject>(control, IID_IOleObject);
  IOleClientSite* site = nullptr;
  ASSERT_EQ(ole->GetClientSite(&site), S_OK);
  ASSERT_NE(site, nullptr);
  SIZEL size{};
  ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(size.cx, 503);
  EXPECT_EQ(size.cy, 503);
  // Active in place without a window of its own: activating again through the container's
  // site is accepted.
  IOleInPlaceObject* in_place = As<IOleInPlaceObject>(control, IID_IOleInPlaceObject);
  HWND own = reinterpret_cast<HWND>(1);
  EXPECT_EQ(in_place->GetWindow(&own), E_FAIL);
  EXPECT_EQ(own, nullptr);
  RECT position{0, 0, 120, 80};
  EXPECT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, window, &position), S_OK);
  in_place->Release();
  site->Release();
  ole->Release();

  // Run mode (the container's default): nothing drawn.
  EXPECT_EQ(PixelsOf(control, kPictureDisplayColour, 19, 19), 0);
  // A call through the container's IDispatch.
  Result version;
  Call(control, dispid::kOcxVersione, {}, version, DISPATCH_PROPERTYGET);
  ASSERT_EQ(version.hr, S_OK);
  EXPECT_EQ(Text(V_BSTR(&version.value)).rfind(L"CorvixCtl.ocx", 0), 0u);
  control->Release();
  DestroyWindow(window);
}

TEST_F(AtlContainer, MembersThroughIDispatchAndAppDataThroughTheEventSink) {
  HWND window = Place();
  IDispatch* control = ControlOf(window);
  ASSERT_NE(control, nullptr);
  auto sink = std::unique_ptr<EventSink, void (*)(EventSink*)>(new EventSink, [](EventSink* s) { s->Release(); });
  DWORD cookie = 0;
  ASSERT_EQ(Atl::Get().Advise(control, sink.get(), &DIID___CorvixCtl, &cookie), S_OK);

  {
    // The device object over an emulated register, handed to DevOpen as a host hands its own.
    auto loop = zuv::platform::NewSystemMessageLoop();
    zuv::kit::testing::TestRegister reg;
    auto device = std::make_shared<zuv::kit::PortakDev>(*loop, reg.Opener());
    device->SetPortOpen(true);
    ASSERT_TRUE(device->PortOpen()) << device->LastError();
    IDispatch* face = new zuv::com::ComPortakDev(device);

    Result opened;
    Call(control, dispid::kDevOpen, {Ref(VT_DISPATCH, &face)}, opened);
    ASSERT_EQ(opened.hr, S_OK);
    EXPECT_EQ(opened.code(), 0);
    EXPECT_EQ(GetText(control, dispid::kECRModel), L"QUENTRA S1");
    EXPECT_EQ(GetText(control, dispid::kAppVersion), L"QT1 4.02");

    BSTR a = SysAllocString(L""), b = SysAllocString(L""), c = SysAllocString(L"");
    Result status;
    Call(control, dispid::kApp_GetStatus, {Ref(VT_BSTR, &a), Ref(VT_BSTR, &b), Ref(VT_BSTR, &c)}, status);
    EXPECT_EQ(status.hr, S_OK);
    EXPECT_EQ(status.code(), 0);
    SysFreeString(a);
    SysFreeString(b);
    SysFreeString(c);

    // Unsolicited frames of the register reach the sink, in order, from the control's timer.
    reg.emulator().SendAppEvent(zuv::control::EncodeField("BARCODE 8001234567890"));
    reg.emulator().SendAppEvent(zuv::control::EncodeField("TASTO 12"));
    EXPECT_TRUE(RunLoopUntil(*loop, [&] { return sink->app_data.size() >= 2; }));
    ASSERT_EQ(sink->app_data.size(), 2u);
    EXPECT_EQ(sink->app_data[0], std::make_pair(false, std::wstring(L"BARCODE 8001234567890")));
    EXPECT_EQ(sink->app_data[1], std::make_pair(false, std::wstring(L"TASTO 12")));

    Result closed;
    Call(control, dispid::kDevClose, {}, closed);
    EXPECT_EQ(closed.hr, S_OK);
    face->Release();
  }
  EXPECT_EQ(Atl::Get().Unadvise(control, &DIID___CorvixCtl, cookie), S_OK);
  control->Release();
  DestroyWindow(window);
}

TEST_F(AtlContainer, PropertiesSavedThroughAStreamAndABagComeBack) {
  // Stream: the container loads a new control from what the first one saved.
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  {
    HWND window = Place();
    IDispatch* control = ControlOf(window);
    ASSERT_NE(control, nullptr);
    PutText(control, dispid::kAppVersion, L"QT1 4.02");
    PutLong(control, dispid::kTimeOut, 12000);
    IPersistStreamInit* persist = As<IPersistStreamInit>(control, IID_IPersistStreamInit);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    persist->Release();
    control->Release();
    DestroyWindow(window);
  }
  const LARGE_INTEGER start{};
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  {
    HWND window = Place(stream);
    IDispatch* control = ControlOf(window);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetText(control, dispid::kAppVersion), L"QT1 4.02");
    EXPECT_EQ(GetLong(control, dispid::kTimeOut), 12000);
    control->Release();
    DestroyWindow(window);
  }
  stream->Release();

  // Property bag: the keys a form file holds; a stored time-out below the property's lower
  // limit is applied as stored.
  Bag* bag = new Bag;
  {
    HWND window = Place();
    IDispatch* control = ControlOf(window);
    ASSERT_NE(control, nullptr);
    PutText(control, dispid::kAppVersion, L"QT1 4.02");
    IPersistPropertyBag* persist = As<IPersistPropertyBag>(control, IID_IPersistPropertyBag);
    ASSERT_EQ(persist->Save(bag, TRUE, TRUE), S_OK);
    persist->Release();
    control->Release();
    DestroyWindow(window);
  }
  for (const wchar_t* key : {L"AppVersion", L"ECRModel", L"BinaryMode", L"TimeOut"}) {
    EXPECT_EQ(bag->values.count(key), 1u) << "a key is missing";
  }
  VariantClear(&bag->values[L"TimeOut"]);
  V_VT(&bag->values[L"TimeOut"]) = VT_I4;
  V_I4(&bag->values[L"TimeOut"]) = 5000;
  {
    HWND window = Place();
    IDispatch* control = ControlOf(window);
    ASSERT_NE(control, nullptr);
    IPersistPropertyBag* persist = As<IPersistPropertyBag>(control, IID_IPersistPropertyBag);
    ASSERT_EQ(persist->Load(bag, nullptr), S_OK);
    persist->Release();
    EXPECT_EQ(GetText(control, dispid::kAppVersion), L"QT1 4.02");
    EXPECT_EQ(GetLong(control, dispid::kTimeOut), 5000);
    control->Release();
    DestroyWindow(window);
  }
  bag->Release();
}

// A form designer that quick-activates the control with UserMode false sees its picture; once
// the form runs (UserMode true) the control draws nothing.
TEST_F(AtlContainer, APictureAtDesignTimeAndNothingAtRunTime) {
  IUnknown* control = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_CorvixCtl, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&control)),
            S_OK);
  IQuickActivate* quick = As<IQuickActivate>(control, IID_IQuickActivate);
  ASSERT_NE(quick, nullptr);
  auto* sink = new EventSink;
  QACONTAINER container{};
  container.cbSize = sizeof container;
  container.pUnkEventSink = static_cast<IDispatch*>(sink);
  container.dwAmbientFlags = 0;  // designing
  QACONTROL answer{};
  answer.cbSize = sizeof answer;
  ASSERT_EQ(quick->QuickActivate(&container, &answer), S_OK);
  EXPECT_NE(answer.dwMiscStatus & OLEMISC_INVISIBLEATRUNTIME, 0u);
  EXPECT_NE(answer.dwEventCookie, 0u) << "the event sink is advised";
  EXPECT_GT(PixelsOf(control, kPictureDisplayColour, 19, 19), 0);
  EXPECT_GT(PixelsOf(control, kPictureDisplayColour, 64, 64), 0) << "scaled to the bounds";
  const DWORD design_cookie = answer.dwEventCookie;

  container.pUnkEventSink = nullptr;
  container.dwAmbientFlags = QACONTAINER_USERMODE;
  ASSERT_EQ(quick->QuickActivate(&container, &answer), S_OK);
  EXPECT_EQ(PixelsOf(control, kPictureDisplayColour, 19, 19), 0);

  IConnectionPointContainer* points = As<IConnectionPointContainer>(control, IID_IConnectionPointContainer);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(points->FindConnectionPoint(DIID___CorvixCtl, &point), S_OK);
  EXPECT_EQ(point->Unadvise(design_cookie), S_OK);
  point->Release();
  points->Release();
  quick->Release();
  IOleObject* ole = As<IOleObject>(control, IID_IOleObject);
  ole->Close(OLECLOSE_NOSAVE);
  ole->Release();
  control->Release();
  sink->Release();
}

}  // namespace
