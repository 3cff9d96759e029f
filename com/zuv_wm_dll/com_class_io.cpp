#include "com/zuv_wm_dll/com_class_io.h"

#include "com/toolkit/args.h"

namespace zuv::com {

ComClass_IO::ComClass_IO() : DispatchObject(IID__Class_IO, kProgId), core_(*this) {}

bool ComClass_IO::Core::SetDeviceRegKey() {
  VARIANT_BOOL result = VARIANT_FALSE;
  return SUCCEEDED(face_.SetDeviceRegKey(&result)) && FromVariantBool(result);
}

HRESULT ComClass_IO::OpenDevice(short* ComPort, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.OpenDevice(In(ComPort)));
  });
}

HRESULT ComClass_IO::CloseDevice(VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.CloseDevice());
  });
}

HRESULT ComClass_IO::ReadDeviceMatr(BSTR* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToBstr(core_.ReadDeviceMatr());
  });
}

HRESULT ComClass_IO::IsPortOpen(VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.IsPortOpen());
  });
}

HRESULT ComClass_IO::GetDeviceStatus(short* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = core_.GetDeviceStatus();
  });
}

HRESULT ComClass_IO::GetDeviceDGFE_forDates(BSTR* DataI, BSTR* DataF, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.GetDeviceDGFE_forDates(InText(DataI), InText(DataF)));
  });
}

HRESULT ComClass_IO::GetDeviceDGFE_forDatesNumSco(BSTR* DataI, BSTR* DataF, short* NumScoI, short* NumScoF, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.GetDeviceDGFE_forDatesNumSco(InText(DataI), InText(DataF), In(NumScoI), In(NumScoF)));
  });
}

HRESULT ComClass_IO::GetDeviceFiscalData(VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.GetDeviceFiscalData(InBool(InAppend)));
  });
}

HRESULT ComClass_IO::DoDeviceFiscalReport(VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.DoDeviceFiscalReport());
  });
}

HRESULT ComClass_IO::DoDeviceReadFiscalReport(VARIANT_BOOL* doPrint, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.DoDeviceReadFiscalReport(InBool(doPrint)));
  });
}

HRESULT ComClass_IO::DoDeviceClearFileReparti(VARIANT_BOOL* doPrint, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.DoDeviceClearFileReparti(InBool(doPrint)));
  });
}

HRESULT ComClass_IO::DoDeviceGenericCommand(BSTR* cmd, BSTR* outstr, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    TextArg answer(outstr);
    out = ToVariantBool(core_.DoDeviceGenericCommand(InText(cmd), answer.text()));
    answer.Commit();
  });
}

HRESULT ComClass_IO::GetDeviceDepartmentFile(VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.GetDeviceDepartmentFile(InBool(InAppend)));
  });
}

HRESULT ComClass_IO::GetDeviceVATFile(VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.GetDeviceVATFile(InBool(InAppend)));
  });
}

HRESULT ComClass_IO::GetDevicePluFile(VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.GetDevicePluFile(InBool(InAppend)));
  });
}

HRESULT ComClass_IO::GetDevicePaymentsFile(VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.GetDevicePaymentsFile(InBool(InAppend)));
  });
}

HRESULT ComClass_IO::GetDeviceOperatorsFile(VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.GetDeviceOperatorsFile(InBool(InAppend)));
  });
}

HRESULT ComClass_IO::GetDeviceAllData(VARIANT_BOOL* Dinamici, VARIANT_BOOL* Statici, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.GetDeviceAllData(InBool(Dinamici), InBool(Statici), InBool(InAppend)));
  });
}

HRESULT ComClass_IO::SetDeviceRegKey(VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.driver::Class_IO::SetDeviceRegKey());
  });
}

HRESULT ComClass_IO::TransmitArticlesFileToEcr(BSTR* InputFile, BSTR* EcrNum, VARIANT_BOOL* PreCancel, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.TransmitArticlesFileToEcr(InText(InputFile), InText(EcrNum), InBool(PreCancel)));
  });
}

HRESULT ComClass_IO::TransmitGenericFileToEcr(BSTR* sDataType, BSTR* sInputFile, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.TransmitGenericFileToEcr(InText(sDataType), InText(sInputFile)));
  });
}

HRESULT ComClass_IO::DownloadArticlesFileFromEcr(BSTR* EcrNum, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.DownloadArticlesFileFromEcr(InText(EcrNum), InBool(InAppend)));
  });
}

HRESULT ComClass_IO::Do_SL_LoadArticles_Conversion(BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.Do_SL_LoadArticles_Conversion(InText(sInp), InText(sOut), InBool(InAppend)));
  });
}

HRESULT ComClass_IO::Do_SL_LoadGeneric_Conversion(BSTR* sDataType, BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.Do_SL_LoadGeneric_Conversion(InText(sDataType), InText(sInp), InText(sOut), InBool(InAppend)));
  });
}

HRESULT ComClass_IO::Do_SL_DumpArticles_Conversion(BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.Do_SL_DumpArticles_Conversion(InText(sInp), InText(sOut), InBool(InAppend)));
  });
}

HRESULT ComClass_IO::Do_SL_DumpDepartments_Conversion(BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.Do_SL_DumpDepartments_Conversion(InText(sInp), InText(sOut), InBool(InAppend)));
  });
}

HRESULT ComClass_IO::Do_SL_InternalPlu_Conversion(BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.Do_SL_InternalPlu_Conversion(InText(sInp), InText(sOut), InBool(InAppend)));
  });
}

HRESULT ComClass_IO::Do_VOLA_LoadArticles_Conversion(BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.Do_VOLA_LoadArticles_Conversion(InText(sInp), InText(sOut), InBool(InAppend)));
  });
}

HRESULT ComClass_IO::Do_VOLA_DumpPeriodArticles_Conversion(BSTR* sInp, BSTR* sOut, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.Do_VOLA_DumpPeriodArticles_Conversion(InText(sInp), InText(sOut), InBool(InAppend)));
  });
}

HRESULT ComClass_IO::ReceiveGenericFileFromEcr(BSTR* FileId, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.ReceiveGenericFileFromEcr(InText(FileId), InBool(InAppend)));
  });
}

HRESULT ComClass_IO::DownloadPeriodicArticlesFileFromEcr(BSTR* EcrNum, VARIANT_BOOL* InAppend, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.DownloadPeriodicArticlesFileFromEcr(InText(EcrNum), InBool(InAppend)));
  });
}

HRESULT ComClass_IO::ResetAllArticlesFile(BSTR* EcrNum, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.ResetAllArticlesFile(InText(EcrNum)));
  });
}

}  // namespace zuv::com
