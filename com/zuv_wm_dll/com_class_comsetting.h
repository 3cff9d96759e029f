#pragma once
// Zuv_WM_DLL.Class_ComSetting: the COM face of zuv::driver::Class_ComSetting.
#include "com/toolkit/object.h"
#include "com/zuv_wm_dll/thread_objects.h"
#include "driver/interface/class_comsetting.h"
#include "zuv_wm_dll_idl.h"

namespace zuv::com {

class ComClass_ComSetting final : public DispatchObject<_Class_ComSetting> {
 public:
  static constexpr const wchar_t* kProgId = L"Zuv_WM_DLL.Class_ComSetting";

  ComClass_ComSetting();

  HRESULT STDMETHODCALLTYPE GetComPort(short* result) override;
  HRESULT STDMETHODCALLTYPE SetEcrType(BSTR* ecrType) override;
  HRESULT STDMETHODCALLTYPE SetEcrModel(BSTR* ecrModel) override;
  HRESULT STDMETHODCALLTYPE SetComBaudRate(LONG* baud) override;
  HRESULT STDMETHODCALLTYPE GetComBaudRate(LONG* result) override;
  HRESULT STDMETHODCALLTYPE SetComParity(BSTR* parity) override;
  HRESULT STDMETHODCALLTYPE GetComParity(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE SetComDataBit(short* numDataBit) override;
  HRESULT STDMETHODCALLTYPE GetComDataBit(short* result) override;
  HRESULT STDMETHODCALLTYPE SetComStopBit(short* numStopBit) override;
  HRESULT STDMETHODCALLTYPE GetComStopBit(short* result) override;
  HRESULT STDMETHODCALLTYPE SetLauncherDirPath(BSTR* path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetInputFilePath(BSTR* path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetOutputFilePath(BSTR* path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetErrorFilePath(BSTR* path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetLogFilePath(BSTR* path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetAzzFiscFilePath(BSTR* path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetDepartmentsFilePath(BSTR* path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetVatsFilePath(BSTR* path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetPluFilePath(BSTR* path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetPaymentsFilePath(BSTR* path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetOperatorsFilePath(BSTR* path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetFiscalDataFilePath(BSTR* path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetArticlesDataFilePath(BSTR* path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetClientUSBActive(VARIANT_BOOL* IsUsbOn, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetShowDataInEuroCent(VARIANT_BOOL* InEuroCent, VARIANT* result) override;
  HRESULT STDMETHODCALLTYPE SetEliminaCheckDigit(VARIANT_BOOL* FlagValue, VARIANT* result) override;
  HRESULT STDMETHODCALLTYPE GetDeviceVersion(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE GetDeviceType(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE GetDeviceCode(short* result) override;
  HRESULT STDMETHODCALLTYPE GetEcrMatr(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE SetDeviceDefaults(BSTR* currLauncherDataDir) override;

 private:
  ThreadObjects thread_objects_;  // first in, last out: counts this object until it is gone
  driver::Class_ComSetting core_;
};

}  // namespace zuv::com
