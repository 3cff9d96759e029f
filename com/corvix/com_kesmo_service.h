/*
 * IUnknown and IDispatch come from DispatchObject over _KesmoService, and each member declared
 * here overrides a member of that interface. The .cpp implements each one by calling
 * control::KesmoService. Results travel through the last pointer argument while the HRESULT
 * reports success, and the properties come in get_/put_ pairs over LONG, short and VARIANT_BOOL.
 */
#pragma once
// Corvix.KesmoService: the COM face of a stand-alone zuv::control::KesmoService, waiting on the
// creating thread's message loop.
#include "com/toolkit/object.h"
#include "control/kesmo_service.h"
#include "corvix_idl.h"

namespace zuv::com {

class ComKesmoService final : public DispatchObject<_KesmoService> {
 public:
  // The name under which server.cpp's class table registers this class, also handed to
  // DispatchObject.
  static constexpr const wchar_t* kProgId = L"Corvix.KesmoService";

  ComKesmoService();

  HRESULT STDMETHODCALLTYPE WaitResponse(short* result) override;
  // FieldLen receives the length of the extracted field and result its text.
  HRESULT STDMETHODCALLTYPE GetField(BSTR* Frame, short* Field, short* FieldLen, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE SaveResult(BSTR* inFrame) override;
  HRESULT STDMETHODCALLTYPE CnvBinToHEX(BSTR* inBuffer, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE CnvHEXToBin(BSTR* inBuffer, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE get_lpCallMethod(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_lpCallMethod(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_lpTimeOut(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_lpTimeOut(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_LastBufferedResult(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_LastBufferedResult(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_CmdStartAt(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_CmdStartAt(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_DummyFrames(short* value) override;
  HRESULT STDMETHODCALLTYPE put_DummyFrames(short value) override;
  HRESULT STDMETHODCALLTYPE get_DeviceLocked(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_DeviceLocked(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_TermReq(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_TermReq(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_RxReceived(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_RxReceived(VARIANT_BOOL value) override;

 private:
  // Held by value, so every stored property and the state WaitResponse uses belong to this one COM
  // object.
  control::KesmoService core_;
};

}  // namespace zuv::com
