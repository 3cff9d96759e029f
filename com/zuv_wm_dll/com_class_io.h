#pragma once
// Zuv_WM_DLL.Class_IO: the COM face of zuv::driver::Class_IO.
#include "com/toolkit/object.h"
#include "com/zuv_wm_dll/thread_objects.h"
#include "driver/interface/class_io.h"
#include "zuv_wm_dll_idl.h"

namespace zuv::com {

class ComClass_IO final : public DispatchObject<_Class_IO> {
 public:
  static constexpr const wchar_t* kProgId = L"Zuv_WM_DLL.Class_IO";

  ComClass_IO();

  HRESULT STDMETHODCALLTYPE OpenDevice(short* ComPort, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE CloseDevice(VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE ReadDeviceMatr(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE IsPortOpen(VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE GetDeviceStatus(short* result) override;
  HRESULT STDMETHODCALLTYPE GetDeviceDGFE_forDates(BSTR* DataI, BSTR* DataF, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE GetDeviceDGFE_forDatesNumSco(BSTR* DataI, BSTR* DataF, short* NumScoI, short* NumScoF, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE GetDeviceFiscalData(VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE DoDeviceFiscalReport(VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE DoDeviceReadFiscalReport(VARIANT_BOOL* doPrint, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE DoDeviceClearFileReparti(VARIANT_BOOL* doPrint, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE DoDeviceGenericCommand(BSTR* cmd, BSTR* outstr, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE GetDeviceDepartmentFile(VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE GetDeviceVATFile(VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE GetDevicePluFile(VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE GetDevicePaymentsFile(VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE GetDeviceOperatorsFile(VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE GetDeviceAllData(VARIANT_BOOL* Dinamici, VARIANT_BOOL* Statici, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SetDeviceRegKey(VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE TransmitArticlesFileToEcr(BSTR* InputFile, BSTR* EcrNum, VARIANT_BOOL* PreCancel, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE TransmitGenericFileToEcr(BSTR* sDataType, BSTR* sInputFile, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE DownloadArticlesFileFromEcr(BSTR* EcrNum, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE Do_SL_LoadArticles_Conversion(BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE Do_SL_LoadGeneric_Conversion(BSTR* sDataType, BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE Do_SL_DumpArticles_Conversion(BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE Do_SL_DumpDepartments_Conversion(BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE Do_SL_InternalPlu_Conversion(BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE Do_VOLA_LoadArticles_Conversion(BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE Do_VOLA_DumpPeriodArticles_Conversion(BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE ReceiveGenericFileFromEcr(BSTR* FileId, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE DownloadPeriodicArticlesFileFromEcr(BSTR* EcrNum, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE ResetAllArticlesFile(BSTR* EcrNum, VARIANT_BOOL* result) override;

 private:
  // The operations call SetDeviceRegKey after a report or journal download; they reach it
  // through this object's public interface, as a Visual Basic class calls its own method.
  class Core final : public driver::Class_IO {
   public:
    explicit Core(_Class_IO& face) : face_(face) {}
    bool SetDeviceRegKey() override;

   private:
    _Class_IO& face_;
  };

  ThreadObjects thread_objects_;  // first in, last out: counts this object until it is gone
  Core core_;
};

}  // namespace zuv::com
