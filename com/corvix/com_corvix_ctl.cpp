/*
 * Exposes the control core as a COM control. Each COM method does its work inside a lambda passed
 * to Run, converting BSTR, VARIANT and VARIANT_BOOL values to and from the core's types. The core
 * calls back through this object as its event sink and site, and the object passes those calls on
 * to two connection points: the control's event interface and IPropertyNotifySink. Saved
 * properties reach the core through an adapter for property bags, or through a memory bag for
 * streams.
 */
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
  // True for a null pointer, or for the VT_ERROR value carrying DISP_E_PARAMNOTFOUND that
  // automation passes for an omitted optional argument.
  return v == nullptr || (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND);
}

}  // namespace

ComCorvixCtl::ComCorvixCtl()
    : corvix_forwarders::Members(IID__CorvixCtl, kProgId),
      InvisibleControl(CLSID_CorvixCtl, DIID___CorvixCtl, kMiscStatus),
      events_(static_cast<IConnectionPointContainer&>(*this), *this, DIID___CorvixCtl, true),
      property_changes_(static_cast<IConnectionPointContainer&>(*this), *this, IID_IPropertyNotifySink, false) {
  // The core reports events and property changes back through this object. The destructor clears
  // both pointers so the core is not left pointing at a destroyed control.
  core_.SetEventSink(this);
  core_.SetSite(this);
  // Registers both connection points so clients can find them by interface: events_ for
  // DIID___CorvixCtl and property_changes_ for IPropertyNotifySink.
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
    // A null device object is passed on to the core as an empty pointer. Any other object must
    // expose IPortakChannel, or the call fails with a type mismatch.
    if (object != nullptr) {
      IPortakChannel* channel = nullptr;
      if (FAILED(object->QueryInterface(IID_IPortakChannel, reinterpret_cast<void**>(&channel)))) {
        throw ComError(ErrorKind::kTypeMismatch, "DevOpen: the object is not a device object of the kit");
      }
      // The wrapper holds the channel together with this control's own IDispatch.
      device = std::make_shared<ComDeviceObject>(channel, static_cast<IDispatch*>(static_cast<_CorvixCtl*>(this)));
    }
    out = core_.DevOpen(std::move(device));
  });
}

HRESULT ComCorvixCtl::GetStatus(VARIANT* ExtCode, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    // With ExtCode left out, only the status is read. Otherwise the extended code is also written
    // back into the caller's variable.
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
      // The BSTR is built before VariantClear, so if building it throws, the caller's variant
      // still holds its old value.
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
    // Only the time-out setter marks the control dirty; the CallMethod setter does not.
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
  // With no sinks there is nothing to do, so the BSTR is built only when someone listens.
  if (events_.empty()) return;
  AddRef();  // a handler may release the control
  VARIANT_BOOL mode = ToVariantBool(binMode);
  BSTR data = nullptr;
  try {
    data = ToBstr(inData);
  } catch (const std::bad_alloc&) {
    // Balances the AddRef above before the event is dropped.
    Release();
    return;  // an event that cannot be built is lost, as a full queue loses one
  }
  // Every sink gets dispid 1 with both arguments passed by reference to the same mode and data, so
  // a value one handler writes there is what later sinks see. data, whatever it holds after the
  // last sink, is freed once.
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
  // Looks the name up in the dispatch table, and the last match wins. A name not in the table
  // leaves DISPID_UNKNOWN, which IPropertyNotifySink takes as an unspecified change.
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

// A register seen from the front, scaled to the bounds: the receipt coming out on top, the
// body with its green display and two rows of keys, on a framed light background.
void ComCorvixCtl::DrawDesignTime(HDC dc, const RECT& bounds) {
  const LONG w = bounds.right - bounds.left;
  const LONG h = bounds.bottom - bounds.top;
  if (w <= 0 || h <= 0) return;
  // part maps 20ths of the bounds to pixels. For bounds 200 x 100 at the origin, the receipt
  // part(7, 2, 13, 8) is left 70, top 10, right 130, bottom 40.
  auto part = [&](int left, int top, int right, int bottom) {  // in 20ths of the bounds
    return RECT{bounds.left + w * left / 20, bounds.top + h * top / 20, bounds.left + w * right / 20,
                bounds.top + h * bottom / 20};
  };
  // A brush that cannot be created skips only that shape; each brush is deleted right after use.
  auto fill = [&](const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    if (brush == nullptr) return;
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  };
  auto frame = [&](const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    if (brush == nullptr) return;
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
  };
  fill(bounds, RGB(240, 240, 240));
  frame(bounds, RGB(96, 96, 96));
  const RECT receipt = part(7, 2, 13, 8);
  fill(receipt, RGB(255, 255, 255));
  frame(receipt, RGB(128, 128, 128));
  // Drawn after the receipt, the body covers the receipt's lowest twentieth, so the receipt seems
  // to come out of the body.
  fill(part(3, 7, 17, 17), RGB(60, 70, 90));
  fill(part(5, 8, 15, 11), kPictureDisplayColour);
  // Two rows of three keys, each two twentieths wide, starting at 5, 9 and 13 across and at 12 and
  // 14 down.
  for (int row = 0; row < 2; ++row) {
    for (int key = 0; key < 3; ++key) fill(part(5 + 4 * key, 12 + 2 * row, 7 + 4 * key, 13 + 2 * row), RGB(200, 200, 200));
  }
}

HRESULT ComCorvixCtl::LoadProperties(IPropertyBag* bag, IErrorLog* log) {
  return Run([&] {
    // The error log is passed only on loads; saves pass save_all instead.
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
    // Streams go through a memory bag: the stream is read into the bag, then the core reads from
    // the bag.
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
    // The size comes from writing the properties into a scratch bag and measuring it, the same
    // write that SaveProperties(IStream) does.
    core_.WriteProperties(saved);
    size->QuadPart = StreamSize(saved);
  });
}

}  // namespace zuv::com
