#include "com/zuv_wm_dll/com_class_comsetting.h"

#include "com/toolkit/args.h"

namespace zuv::com {

ComClass_ComSetting::ComClass_ComSetting() : DispatchObject(IID__Class_ComSetting, kProgId) {}

HRESULT ComClass_ComSetting::GetComPort(short* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = core_.GetComPort();
  });
}

HRESULT ComClass_ComSetting::SetEcrType(BSTR* ecrType) {
  return Call([&] { core_.SetEcrType(InText(ecrType)); });
}

HRESULT ComClass_ComSetting::SetEcrModel(BSTR* ecrModel) {
  return Call([&] { core_.SetEcrModel(InText(ecrModel)); });
}

HRESULT ComClass_ComSetting::SetComBaudRate(LONG* baud) {
  return Call([&] { core_.SetComBaudRate(In(baud)); });
}

HRESULT ComClass_ComSetting::GetComBaudRate(LONG* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = core_.GetComBaudRate();
  });
}

HRESULT ComClass_ComSetting::SetComParity(BSTR* parity) {
  return Call([&] { core_.SetComParity(InText(parity)); });
}

HRESULT ComClass_ComSetting::GetComParity(BSTR* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToBstr(core_.GetComParity());
  });
}

HRESULT ComClass_ComSetting::SetComDataBit(short* numDataBit) {
  return Call([&] { core_.SetComDataBit(In(numDataBit)); });
}

HRESULT ComClass_ComSetting::GetComDataBit(short* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = core_.GetComDataBit();
  });
}

HRESULT ComClass_ComSetting::SetComStopBit(short* numStopBit) {
  return Call([&] { core_.SetComStopBit(In(numStopBit)); });
}

HRESULT ComClass_ComSetting::GetComStopBit(short* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = core_.GetComStopBit();
  });
}

HRESULT ComClass_ComSetting::SetLauncherDirPath(BSTR* path, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetLauncherDirPath(InText(path)));
  });
}

HRESULT ComClass_ComSetting::SetInputFilePath(BSTR* path, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetInputFilePath(InText(path)));
  });
}

HRESULT ComClass_ComSetting::SetOutputFilePath(BSTR* path, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetOutputFilePath(InText(path)));
  });
}

HRESULT ComClass_ComSetting::SetErrorFilePath(BSTR* path, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetErrorFilePath(InText(path)));
  });
}

HRESULT ComClass_ComSetting::SetLogFilePath(BSTR* path, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetLogFilePath(InText(path)));
  });
}

HRESULT ComClass_ComSetting::SetAzzFiscFilePath(BSTR* path, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetAzzFiscFilePath(InText(path)));
  });
}

HRESULT ComClass_ComSetting::SetDepartmentsFilePath(BSTR* path, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetDepartmentsFilePath(InText(path)));
  });
}

HRESULT ComClass_ComSetting::SetVatsFilePath(BSTR* path, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetVatsFilePath(InText(path)));
  });
}

HRESULT ComClass_ComSetting::SetPluFilePath(BSTR* path, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetPluFilePath(InText(path)));
  });
}

HRESULT ComClass_ComSetting::SetPaymentsFilePath(BSTR* path, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetPaymentsFilePath(InText(path)));
  });
}

HRESULT ComClass_ComSetting::SetOperatorsFilePath(BSTR* path, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetOperatorsFilePath(InText(path)));
  });
}

HRESULT ComClass_ComSetting::SetFiscalDataFilePath(BSTR* path, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetFiscalDataFilePath(InText(path)));
  });
}

HRESULT ComClass_ComSetting::SetArticlesDataFilePath(BSTR* path, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetArticlesDataFilePath(InText(path)));
  });
}

HRESULT ComClass_ComSetting::SetClientUSBActive(VARIANT_BOOL* IsUsbOn, VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.SetClientUSBActive(InBool(IsUsbOn)));
  });
}

HRESULT ComClass_ComSetting::SetShowDataInEuroCent(VARIANT_BOOL* InEuroCent, VARIANT* result) {
  return Call([&] {
    auto& out = Retval(result);
    SetBoolVariant(out, core_.SetShowDataInEuroCent(InBool(InEuroCent)));
  });
}

HRESULT ComClass_ComSetting::SetEliminaCheckDigit(VARIANT_BOOL* FlagValue, VARIANT* result) {
  return Call([&] {
    auto& out = Retval(result);
    SetBoolVariant(out, core_.SetEliminaCheckDigit(InBool(FlagValue)));
  });
}

HRESULT ComClass_ComSetting::GetDeviceVersion(BSTR* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToBstr(core_.GetDeviceVersion());
  });
}

HRESULT ComClass_ComSetting::GetDeviceType(BSTR* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToBstr(core_.GetDeviceType());
  });
}

HRESULT ComClass_ComSetting::GetDeviceCode(short* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = core_.GetDeviceCode();
  });
}

HRESULT ComClass_ComSetting::GetEcrMatr(BSTR* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToBstr(core_.GetEcrMatr());
  });
}

HRESULT ComClass_ComSetting::SetDeviceDefaults(BSTR* currLauncherDataDir) {
  return Call([&] { core_.SetDeviceDefaults(InText(currLauncherDataDir)); });
}

}  // namespace zuv::com
