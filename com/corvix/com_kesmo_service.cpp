/*
 * Maps _KesmoService onto control::KesmoService. Each method runs its body as a lambda through
 * Call, whose HRESULT it returns, and assigns results through the reference Retval gives back.
 * WaitResponse, SaveResult and the properties act on this object's one core_. GetField and the two
 * conversions call static functions of control::KesmoService and leave core_ untouched.
 */
#include "com/corvix/com_kesmo_service.h"

#include "com/toolkit/args.h"

namespace zuv::com {

ComKesmoService::ComKesmoService() : DispatchObject(IID__KesmoService, kProgId) {}

HRESULT ComKesmoService::WaitResponse(short* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = core_.WaitResponse();
  });
}

HRESULT ComKesmoService::GetField(BSTR* Frame, short* Field, short* FieldLen, BSTR* result) {
  return Call([&] {
    auto& out = Retval(result);
    // FieldLen is fetched before the field is extracted, and its target is written only after the
    // result string has been stored in out.
    short* length = Required(FieldLen);
    std::int16_t len = 0;
    // The length comes back in len, a std::int16_t, and is copied into the caller's short
    // afterwards.
    std::string text = control::KesmoService::GetField(InText(Frame), In(Field), &len);
    out = ToBstr(text);
    *length = len;
  });
}

HRESULT ComKesmoService::SaveResult(BSTR* inFrame) {
  // Has no result argument, so only the HRESULT from Call reports the outcome.
  return Call([&] { core_.SaveResult(InText(inFrame)); });
}

HRESULT ComKesmoService::CnvBinToHEX(BSTR* inBuffer, BSTR* result) {
  return Call([&] {
    auto& out = Retval(result);
    // The converted text goes back through ToBstr into the caller's result; no state of core_ is
    // read or changed.
    out = ToBstr(control::KesmoService::CnvBinToHEX(InText(inBuffer)));
  });
}

HRESULT ComKesmoService::CnvHEXToBin(BSTR* inBuffer, BSTR* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToBstr(control::KesmoService::CnvHEXToBin(InText(inBuffer)));
  });
}

// Properties are plain values: writing stores, reading returns.
HRESULT ComKesmoService::get_lpCallMethod(LONG* value) {
  return Call([&] { Retval(value) = core_.lpCallMethod(); });
}
HRESULT ComKesmoService::put_lpCallMethod(LONG value) {
  return Call([&] { core_.SetlpCallMethod(value); });
}
HRESULT ComKesmoService::get_lpTimeOut(LONG* value) {
  return Call([&] { Retval(value) = core_.lpTimeOut(); });
}
HRESULT ComKesmoService::put_lpTimeOut(LONG value) {
  return Call([&] { core_.SetlpTimeOut(value); });
}
HRESULT ComKesmoService::get_LastBufferedResult(LONG* value) {
  return Call([&] { Retval(value) = core_.LastBufferedResult(); });
}
HRESULT ComKesmoService::put_LastBufferedResult(LONG value) {
  return Call([&] { core_.SetLastBufferedResult(value); });
}
HRESULT ComKesmoService::get_CmdStartAt(LONG* value) {
  return Call([&] { Retval(value) = core_.CmdStartAt(); });
}
HRESULT ComKesmoService::put_CmdStartAt(LONG value) {
  return Call([&] { core_.SetCmdStartAt(value); });
}
HRESULT ComKesmoService::get_DummyFrames(short* value) {
  return Call([&] { Retval(value) = core_.DummyFrames(); });
}
HRESULT ComKesmoService::put_DummyFrames(short value) {
  return Call([&] { core_.SetDummyFrames(value); });
}
HRESULT ComKesmoService::get_DeviceLocked(VARIANT_BOOL* value) {
  // Boolean properties cross COM as VARIANT_BOOL and are converted on each side with ToVariantBool
  // and FromVariantBool, so the core sees only bool.
  return Call([&] { Retval(value) = ToVariantBool(core_.DeviceLocked()); });
}
HRESULT ComKesmoService::put_DeviceLocked(VARIANT_BOOL value) {
  return Call([&] { core_.SetDeviceLocked(FromVariantBool(value)); });
}
HRESULT ComKesmoService::get_TermReq(VARIANT_BOOL* value) {
  return Call([&] { Retval(value) = ToVariantBool(core_.TermReq()); });
}
HRESULT ComKesmoService::put_TermReq(VARIANT_BOOL value) {
  return Call([&] { core_.SetTermReq(FromVariantBool(value)); });
}
HRESULT ComKesmoService::get_RxReceived(VARIANT_BOOL* value) {
  return Call([&] { Retval(value) = ToVariantBool(core_.RxReceived()); });
}
HRESULT ComKesmoService::put_RxReceived(VARIANT_BOOL value) {
  return Call([&] { core_.SetRxReceived(FromVariantBool(value)); });
}

}  // namespace zuv::com
