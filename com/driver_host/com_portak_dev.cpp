/*
 * Presents a shared kit::PortakDev device object as a reference-counted COM object that implements
 * IDispatch and IPortakChannel. Through IDispatch, callers read and write three properties: a put
 * coerces its one argument to the property's type and calls the device's setter, and a get fills
 * the result VARIANT from the device. RegisterClient wraps the caller's IDispatch in a Client
 * adapter, which the device object calls back with the frame, address and error code as late-bound
 * arguments. The face keeps that adapter only while the device reports it registered. The
 * destructor unregisters the application channel before freeing the adapter.
 */
#include "com/driver_host/com_portak_dev.h"

#include <string>
#include <utility>

#include "com/toolkit/errors.h"
#include "com/toolkit/module.h"
#include "com/toolkit/text.h"
#include "control/device_object.h"

namespace zuv::com {
namespace {

constexpr DISPID kNotify = 0x60030007;
constexpr DISPID kAsyncNotify = 0x60030008;

// Used by every Guarded call and as the EXCEPINFO source of a failed put.
const ErrorSource kSource{L"Portak.PortakDev", &IID_IPortakChannel};

struct NamedProperty {
  const wchar_t* name;
  DISPID id;
};
// GetIDsOfNames compares names against this table case-insensitively, so "lINEsETTINGS" resolves
// to 102.
constexpr NamedProperty kProperties[] = {
    {L"PortNumber", ComPortakDev::kPortNumber},
    {L"LineSettings", ComPortakDev::kLineSettings},
    {L"PortOpen", ComPortakDev::kPortOpen},
};

}  // namespace

// The registered client: the device object's callbacks become late-bound calls of its Notify
// and AsyncNotify, every argument by reference as the client's interface declares them.
class ComPortakDev::Client final : public control::DeviceClient {
 public:
  // Holds one reference to the client for the adapter's whole life; copying is deleted so the
  // reference is never released twice.
  explicit Client(IDispatch* client) : client_(client) { client_->AddRef(); }
  ~Client() override { client_->Release(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void Notify(const std::string& frame, std::int16_t addr, std::int16_t err_code) override {
    // The client receives the address of this local copy, so anything it writes there does not
    // reach the device object.
    Call(kNotify, frame, &addr, err_code);
  }
  void AsyncNotify(const std::string& frame, std::int16_t err_code) override {
    Call(kAsyncNotify, frame, nullptr, err_code);
  }

 private:
  // A client that refuses a frame (malformed) has dealt with it: its failure is dropped, as
  // the device object drops such errors of a linked client.
  void Call(DISPID id, const std::string& frame, short* addr, short err_code) {
    // Owned here and freed last; since the frame is passed by reference, the client may replace
    // it, and the replacement is what gets freed.
    BSTR slot = ToBstr(frame);
    VARIANT args[3];
    UINT count = 0;
    // Arguments are stored last to first: Notify gets rgvarg {err_code, addr, frame} with count 3,
    // and AsyncNotify gets {err_code, frame} with count 2.
    V_VT(&args[count]) = VT_BYREF | VT_I2;
    V_I2REF(&args[count++]) = &err_code;
    if (addr != nullptr) {
      V_VT(&args[count]) = VT_BYREF | VT_I2;
      V_I2REF(&args[count++]) = addr;
    }
    V_VT(&args[count]) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&args[count++]) = &slot;  // rgvarg runs backwards: the frame is the first argument
    DISPPARAMS params{args, nullptr, count, 0};
    EXCEPINFO excepinfo{};
    IDispatch* client = client_;
    client->AddRef();  // the call may unregister this client
    client->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &excepinfo, nullptr);
    client->Release();
    // The client may fill these strings; EXCEPINFO was zero-initialised, and SysFreeString ignores
    // null.
    SysFreeString(excepinfo.bstrSource);
    SysFreeString(excepinfo.bstrDescription);
    SysFreeString(excepinfo.bstrHelpFile);
    SysFreeString(slot);
  }

  IDispatch* client_;
};

ComPortakDev::ComPortakDev(std::shared_ptr<kit::PortakDev> device) : device_(std::move(device)) { ModuleLock(); }

ComPortakDev::~ComPortakDev() {
  // Exceptions are swallowed because a destructor must not throw, and the result is not needed.
  if (client_) {
    std::int16_t result = 0;
    try {
      device_->UnregisterClient(control::kApplicationChannel, &result);
    } catch (...) {
    }
  }
  // Freed only after unregistering, so the device object is never left pointing at a destroyed
  // adapter.
  client_.reset();
  ModuleUnlock();
}

HRESULT ComPortakDev::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
    *object = static_cast<IDispatch*>(this);
  } else if (IsEqualIID(riid, IID_IPortakChannel)) {
    *object = static_cast<IPortakChannel*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ComPortakDev::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG ComPortakDev::Release() {
  const LONG refs = InterlockedDecrement(&refs_);
  // After delete, only the local count is used.
  if (refs == 0) delete this;
  return static_cast<ULONG>(refs);
}

HRESULT ComPortakDev::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT ComPortakDev::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT ComPortakDev::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr) return E_POINTER;
  // With no names to resolve, the call succeeds without writing anything.
  if (count == 0) return S_OK;
  HRESULT hr = S_OK;
  ids[0] = DISPID_UNKNOWN;
  for (const NamedProperty& p : kProperties) {
    if (names[0] != nullptr && _wcsicmp(names[0], p.name) == 0) ids[0] = p.id;
  }
  if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  // Only names[0] names a member; any further names would be argument names.
  for (UINT i = 1; i < count; ++i) {  // properties take no named arguments
    ids[i] = DISPID_UNKNOWN;
    hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT ComPortakDev::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* excepinfo, UINT* arg_err) {
  // Checked first so that id - kPortNumber indexes kType within 0..2.
  if (id != kPortNumber && id != kLineSettings && id != kPortOpen) return DISP_E_MEMBERNOTFOUND;
  if (params == nullptr) return E_INVALIDARG;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTOPTIONAL;
    static constexpr VARTYPE kType[] = {VT_I2, VT_BSTR, VT_BOOL};
    VARIANT value;
    VariantInit(&value);
    // Text "3" becomes VT_I2 3; "COM3" fails to convert, giving DISP_E_TYPEMISMATCH with the
    // device left unchanged.
    HRESULT hr = VariantChangeType(&value, &params->rgvarg[0], 0, kType[id - kPortNumber]);
    if (FAILED(hr)) {
      if (arg_err != nullptr) *arg_err = 0;
      return DISP_E_TYPEMISMATCH;
    }
    hr = Guarded(kSource, [&] {
      if (id == kPortNumber) device_->SetPortNumber(V_I2(&value));
      if (id == kLineSettings) device_->SetLineSettings(FromBstr(V_BSTR(&value)));
      if (id == kPortOpen) device_->SetPortOpen(V_BOOL(&value) != VARIANT_FALSE);
    });
    // Releases the BSTR that the coercion may have allocated.
    VariantClear(&value);
    // Only when the caller supplies an EXCEPINFO is the failure wrapped in DISP_E_EXCEPTION;
    // otherwise the raw HRESULT is returned.
    if (FAILED(hr) && excepinfo != nullptr) {
      *excepinfo = EXCEPINFO{};
      excepinfo->scode = hr;
      excepinfo->bstrSource = SysAllocString(kSource.progId);
      excepinfo->bstrDescription = SysAllocString(LastFailure().description.c_str());
      return DISP_E_EXCEPTION;
    }
    return hr;
  }
  // Flags of DISPATCH_METHOD | DISPATCH_PROPERTYGET, as VBScript sends them, pass this check;
  // DISPATCH_METHOD alone does not.
  if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
  if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
  // Without a result buffer, the device is not read.
  if (result == nullptr) return S_OK;
  VariantInit(result);
  return Guarded(kSource, [&] {
    if (id == kPortNumber) {
      V_VT(result) = VT_I2;
      V_I2(result) = device_->PortNumber();
    } else if (id == kLineSettings) {
      // The type is set only after ToBstr returns, so a throw leaves the result VT_EMPTY.
      V_BSTR(result) = ToBstr(device_->LineSettings());
      V_VT(result) = VT_BSTR;
    } else {
      V_VT(result) = VT_BOOL;
      V_BOOL(result) = ToVariantBool(device_->PortOpen());
    }
  });
}

HRESULT ComPortakDev::RegisterClient(LONG Channel, IDispatch** Client, short* Result) {
  return Guarded(kSource, [&] {
    std::int16_t& result = *Required(Result);
    IDispatch* client = Client == nullptr ? nullptr : *Client;
    if (client == nullptr) {
      device_->RegisterClient(Channel, nullptr, &result);
      return;
    }
    // If the device refuses the channel (result nonzero), the adapter dies at scope end and
    // releases its reference, so the client's count returns to its previous value.
    auto adapter = std::make_unique<ComPortakDev::Client>(client);
    device_->RegisterClient(Channel, adapter.get(), &result);
    if (result == 0) client_ = std::move(adapter);  // the one it replaces is no longer called
  });
}

HRESULT ComPortakDev::UnregisterClient(LONG Channel, short* Result) {
  return Guarded(kSource, [&] {
    std::int16_t& result = *Required(Result);
    device_->UnregisterClient(Channel, &result);
    // The adapter is kept if unregistering fails, since the device may still call it.
    if (result == 0) client_.reset();
  });
}

HRESULT ComPortakDev::SendFrame(BSTR* Frame, VARIANT_BOOL* Accepted) {
  return Guarded(kSource, [&] {
    std::string frame = FromBstr(*Required(Frame));
    std::int16_t accepted = 0;
    device_->SendFrame(frame, &accepted);
    *Required(Accepted) = accepted == 0 ? VARIANT_FALSE : VARIANT_TRUE;
  });
}

}  // namespace zuv::com
