#include "com/corvix/com_corvix_ctl.h"

#include <memory>

#include "com/corvix/com_device_object.h"
#include "com/corvix/com_property_bag.h"
#include "com/toolkit/args.h"
#include "com/toolkit/dispatch.h"

namespace zuv::com {
namespace {

// An optional VARIANT argument that the caller left out.
bool Missing(const VARIANT* v) {
  return v == nullptr || (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND);
}

}  // namespace

ComCorvixCtl::ComCorvixCtl()
    : corvix_forwarders::Members(IID__CorvixCtl, kProgId),
      InvisibleControl(CLSID_CorvixCtl, DIID___CorvixCtl, kMiscStatus),
      events_(static_cast<IConnectionPointContainer&>(*this), *this, DIID___CorvixCtl, true),
      property_changes_(static_cast<IConnectionPointContainer&>(*this), *this, IID_IPropertyNotifySink, false) {
  core_.SetEventSink(this);
  core_.SetSite(this);
  AddConnectionPoint(events_);
  AddConnectionPoint(property_changes_);
}

ComCorvixCtl::~ComCorvixCtl() {
  core_.SetEventSink(nullptr);
  core_.SetSite(nullptr);
}

HRESULT ComCorvixCtl::QueryInterface(REFIID riid, void** object) { return corvix_forwarders::Members::QueryInterface(riid, object); }
ULONG ComCorvixCtl::AddRef() { return corvix_forwarders::Members::AddRef(); }
ULONG ComCorvixCtl::Release() { return corvix_forwarders::Members::Release(); }

void* ComCorvixCtl::QueryOtherInterface(REFIID riid) { return QueryControlInterface(riid); }

// ---- Command channel ------------------------------------------------------------------------

HRESULT ComCorvixCtl::DevOpen(IDispatch** Device, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    IDispatch* object = *Required(Device);
    std::shared_ptr<control::DeviceObject> device;
    if (object != nullptr) {
      IPortakChannel* channel = nullptr;
      if (FAILED(object->QueryInterface(IID_IPortakChannel, reinterpret_cast<void**>(&channel)))) {
        throw ComError(ErrorKind::kTypeMismatch, "DevOpen: the object is not a device object of the kit");
      }
      device = std::make_shared<ComDeviceObject>(channel, static_cast<IDispatch*>(static_cast<_CorvixCtl*>(this)));
    }
    out = core_.DevOpen(std::move(device));
  });
}

HRESULT ComCorvixCtl::GetStatus(VARIANT* ExtCode, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    if (Missing(ExtCode)) {
      out = core_.GetStatus();
      return;
    }
    // The caller's variable: a variant, or a variant referring to a string variable.
    std::string code;
    out = core_.GetStatus(&code);
    if (V_VT(ExtCode) == (VT_BYREF | VT_BSTR)) {
      AssignBstr(V_BSTRREF(ExtCode), code);
    } else {
      BSTR text = ToBstr(code);
      VariantClear(ExtCode);
      V_VT(ExtCode) = VT_BSTR;
      V_BSTR(ExtCode) = text;
    }
  });
}

HRESULT ComCorvixCtl::get_TimeOut(LONG* value) {
  return Run([&] { Retval(value) = core_.TimeOut(); });
}

HRESULT ComCorvixCtl::put_TimeOut(LONG value) {
  return Run([&] {
    core_.SetTimeOut(value);
    MarkDirty();
  });
}

HRESULT ComCorvixCtl::get_CallMethod(LONG* value) {
  return Run([&] { Retval(value) = core_.CallMethod(); });
}

HRESULT ComCorvixCtl::put_CallMethod(LONG value) {
  return Run([&] { core_.SetCallMethod(value); });
}

// ---- Descriptive properties ---------------------------------------------------------------

HRESULT ComCorvixCtl::get_AppVersion(BSTR* value) {
  return Run([&] {
    auto& out = Retval(value);
    out = ToBstr(core_.AppVersion());
  });
}

HRESULT ComCorvixCtl::put_AppVersion(BSTR value) {
  return Run([&] { core_.SetAppVersion(FromBstr(value)); });
}

HRESULT ComCorvixCtl::get_ECRModel(BSTR* value) {
  return Run([&] {
    auto& out = Retval(value);
    out = ToBstr(core_.ECRModel());
  });
}

HRESULT ComCorvixCtl::get_BinaryMode(VARIANT_BOOL* value) {
  return Run([&] { Retval(value) = ToVariantBool(core_.BinaryMode()); });
}

HRESULT ComCorvixCtl::get_OcxVersione(VARIANT* value) {
  return Run([&] {
    VARIANT& out = Retval(value);
    BSTR text = ToBstr(core_.OcxVersione());
    V_VT(&out) = VT_BSTR;
    V_BSTR(&out) = text;
  });
}

// ---- Events and property changes ------------------------------------------------------------

void ComCorvixCtl::AppData(bool& binMode, std::string& inData) {
  if (events_.empty()) return;
  AddRef();  // a handler may release the control
  VARIANT_BOOL mode = ToVariantBool(binMode);
  BSTR data = nullptr;
  try {
    data = ToBstr(inData);
  } catch (const std::bad_alloc&) {
    Release();
    return;  // an event that cannot be built is lost, as a full queue loses one
  }
  events_.ForEachSink([&](IUnknown* sink) {
    VARIANT mode_arg;
    V_VT(&mode_arg) = VT_BYREF | VT_BOOL;
    V_BOOLREF(&mode_arg) = &mode;
    VARIANT data_arg;
    V_VT(&data_arg) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&data_arg) = &data;
    InvokeSink(sink, 1, {mode_arg, data_arg});
  });
  SysFreeString(data);
  Release();
}

void ComCorvixCtl::PropertyChanged(const std::string& name) {
  MarkDirty();
  DISPID id = DISPID_UNKNOWN;
  for (const control::DispatchMember& member : control::kCorvixCtlDispatch) {
    if (member.name == name) id = member.id;
  }
  property_changes_.ForEachSink([&](IUnknown* sink) { static_cast<IPropertyNotifySink*>(sink)->OnChanged(id); });
}

// ---- Container and saved properties ----------------------------------------------------------

void ComCorvixCtl::OnClose() { core_.Terminate(); }

void ComCorvixCtl::Resize(Twips requested) { core_.Resize({requested.width, requested.height}); }

InvisibleControl::Twips ComCorvixCtl::Size() {
  const control::SizeTwips twips = core_.size();
  return {twips.width, twips.height};
}

HRESULT ComCorvixCtl::LoadProperties(IPropertyBag* bag, IErrorLog* log) {
  return Run([&] {
    ComPropertyBag adapter(bag, log, false);
    core_.ReadProperties(adapter);
  });
}

HRESULT ComCorvixCtl::SaveProperties(IPropertyBag* bag, bool save_all) {
  return Run([&] {
    ComPropertyBag adapter(bag, nullptr, save_all);
    core_.WriteProperties(adapter);
  });
}

HRESULT ComCorvixCtl::LoadProperties(IStream* stream) {
  return Run([&] {
    control::MemoryPropertyBag saved;
    LoadFromStream(stream, saved);
    core_.ReadProperties(saved);
  });
}

HRESULT ComCorvixCtl::SaveProperties(IStream* stream) {
  return Run([&] {
    control::MemoryPropertyBag saved;
    core_.WriteProperties(saved);
    SaveToStream(saved, stream);
  });
}

HRESULT ComCorvixCtl::SavedSize(ULARGE_INTEGER* size) {
  return Run([&] {
    control::MemoryPropertyBag saved;
    core_.WriteProperties(saved);
    size->QuadPart = StreamSize(saved);
  });
}

}  // namespace zuv::com
