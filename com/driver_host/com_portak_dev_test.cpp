// The device object's COM face as a control reaches it: the three properties through
// IDispatch (by name and by identifier, with the coercions a late-bound caller relies on),
// and the application channel, whose responses come back as late-bound calls of the
// registered client's Notify while the thread runs its loop.
#include "com/driver_host/com_portak_dev.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/toolkit/text.h"
#include "control/frame.h"
#include "kit/components/testing/loop_wait.h"
#include "kit/components/testing/test_register.h"

namespace zuv::com {
namespace {

using kit::testing::RunLoopUntil;
using kit::testing::TestRegister;

// A client's IDispatch that records the calls the device object makes of it.
class RecordingClient final : public IDispatch {
 public:
  struct Delivery {
    DISPID id;
    std::string frame;
    short addr;
    short err_code;
  };
  std::vector<Delivery> got;
  LONG refs = 1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Notify(Frame, Addr, ErrCode) and AsyncNotify(Frame, ErrCode), every argument by reference.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    EXPECT_EQ(flags, DISPATCH_METHOD);
    const UINT n = params->cArgs;
    EXPECT_EQ(n, id == 0x60030007 ? 3u : 2u);
    EXPECT_EQ(V_VT(&params->rgvarg[n - 1]), VT_BYREF | VT_BSTR);
    EXPECT_EQ(V_VT(&params->rgvarg[0]), VT_BYREF | VT_I2);
    Delivery d{id, FromBstr(*V_BSTRREF(&params->rgvarg[n - 1])), 0, *V_I2REF(&params->rgvarg[0])};
    if (n == 3) d.addr = *V_I2REF(&params->rgvarg[1]);
    got.push_back(d);
    return S_OK;
  }
};

class ComPortakDevTest : public ::testing::Test {
 protected:
  ComPortakDevTest()
      : loop_(platform::NewSystemMessageLoop()),
        device_(std::make_shared<kit::PortakDev>(*loop_, reg_.Opener())),
        face_(new ComPortakDev(device_)) {}
  ~ComPortakDevTest() override {
    if (face_ != nullptr) face_->Release();
  }

  // Writes value (and frees it).
  HRESULT Put(DISPID id, VARIANT value) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    const HRESULT hr =
        face_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    VariantClear(&value);
    return hr;
  }
  HRESULT Get(DISPID id, VARIANT* result) {
    DISPPARAMS params{nullptr, nullptr, 0, 0};
    VariantInit(result);
    // As VBScript asks for a property read.
    return face_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result,
                         nullptr, nullptr);
  }

  TestRegister reg_;
  std::unique_ptr<platform::MessageLoop> loop_;
  std::shared_ptr<kit::PortakDev> device_;
  ComPortakDev* face_;
};

VARIANT Text(const wchar_t* text) {
  VARIANT v;
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocString(text);
  return v;
}

TEST_F(ComPortakDevTest, PropertiesByNameAndIdentifier) {
  const struct {
    const wchar_t* name;
    DISPID id;
  } names[] = {{L"PortNumber", 101}, {L"lINEsETTINGS", 102}, {L"PORTOPEN", 103}};
  for (const auto& n : names) {
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(n.name);
    EXPECT_EQ(face_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, n.id);
  }
  DISPID id = 0;
  LPOLESTR unknown = const_cast<LPOLESTR>(L"SendFrame");
  EXPECT_EQ(face_->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);

  VARIANT v;
  ASSERT_EQ(Get(101, &v), S_OK);
  EXPECT_EQ(V_VT(&v), VT_I2);
  EXPECT_EQ(V_I2(&v), 1);
  ASSERT_EQ(Get(102, &v), S_OK);
  EXPECT_EQ(FromBstr(V_BSTR(&v)), "9600,n,8,1");
  VariantClear(&v);

  // A late-bound caller's values are coerced to the property's type.
  EXPECT_EQ(Put(101, Text(L"3")), S_OK);
  EXPECT_EQ(device_->PortNumber(), 3);
  EXPECT_EQ(Put(102, Text(L"19200,e,7,2")), S_OK);
  EXPECT_EQ(device_->LineSettings(), "19200,e,7,2");
  EXPECT_EQ(Put(101, Text(L"COM3")), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(device_->PortNumber(), 3);

  VARIANT on;
  V_VT(&on) = VT_BOOL;
  V_BOOL(&on) = VARIANT_TRUE;
  ASSERT_EQ(Put(103, on), S_OK);
  ASSERT_EQ(Get(103, &v), S_OK);
  EXPECT_EQ(V_VT(&v), VT_BOOL);
  EXPECT_EQ(V_BOOL(&v), VARIANT_TRUE);
  ASSERT_EQ(reg_.openings().size(), 1u);
  EXPECT_EQ(reg_.openings()[0].port_number, 3);
  EXPECT_EQ(reg_.openings()[0].line_settings, "19200,e,7,2");

  EXPECT_EQ(Get(104, &v), DISP_E_MEMBERNOTFOUND);
}

TEST_F(ComPortakDevTest, ResponsesReachTheRegisteredClientLateBound) {
  device_->SetPortOpen(true);
  ASSERT_TRUE(device_->PortOpen()) << device_->LastError();
  IPortakChannel* channel = nullptr;
  ASSERT_EQ(face_->QueryInterface(IID_IPortakChannel, reinterpret_cast<void**>(&channel)), S_OK);

  RecordingClient client;
  IDispatch* client_ptr = &client;
  short result = -7;
  EXPECT_EQ(channel->RegisterClient(5, &client_ptr, &result), S_OK);
  EXPECT_EQ(result, 1);  // the application channel only
  EXPECT_EQ(client.refs, 1);
  EXPECT_EQ(channel->RegisterClient(19, &client_ptr, &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(client.refs, 2);  // held while registered

  Bstr frame("$1002" + control::EncodeField("1"));
  BSTR text = frame.get();
  VARIANT_BOOL accepted = VARIANT_FALSE;
  ASSERT_EQ(channel->SendFrame(&text, &accepted), S_OK);
  EXPECT_EQ(accepted, VARIANT_TRUE);
  EXPECT_TRUE(client.got.empty());  // never from inside SendFrame
  ASSERT_TRUE(RunLoopUntil(*loop_, [&] { return !client.got.empty(); }));
  EXPECT_EQ(client.got[0].id, 0x60030007);
  EXPECT_EQ(client.got[0].addr, 1002);
  EXPECT_EQ(client.got[0].err_code, 0);
  EXPECT_EQ(client.got[0].frame,
            control::EncodeField("0") + control::EncodeField("1") + control::EncodeField("QUENTRA S1"));

  Bstr junk("no command");
  text = junk.get();
  ASSERT_EQ(channel->SendFrame(&text, &accepted), S_OK);
  EXPECT_EQ(accepted, VARIANT_FALSE);

  EXPECT_EQ(channel->UnregisterClient(19, &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(client.refs, 1);
  channel->Release();
}

// A face let go while its client is registered leaves the channel: the device object calls
// nobody afterwards.
TEST_F(ComPortakDevTest, ReleasingTheFaceUnregistersItsClient) {
  device_->SetPortOpen(true);
  IPortakChannel* channel = nullptr;
  ASSERT_EQ(face_->QueryInterface(IID_IPortakChannel, reinterpret_cast<void**>(&channel)), S_OK);
  RecordingClient client;
  IDispatch* client_ptr = &client;
  short result = -7;
  ASSERT_EQ(channel->RegisterClient(19, &client_ptr, &result), S_OK);
  channel->Release();
  face_->Release();
  face_ = nullptr;
  EXPECT_EQ(client.refs, 1);

  std::string frame = "$1002" + control::EncodeField("1");
  std::int16_t accepted = 0;
  device_->SendFrame(frame, &accepted);
  EXPECT_EQ(accepted, -1);
  bool answered = false;  // the line still answers, but to nobody
  device_->RunOnLine([&](kit::LinkWorker& w, kit::LinkEndpoint&) { w.loop().Post([&] { answered = true; }); });
  ASSERT_TRUE(RunLoopUntil(*loop_, [&] { return answered; }));
  EXPECT_TRUE(client.got.empty());
}

}  // namespace
}  // namespace zuv::com
