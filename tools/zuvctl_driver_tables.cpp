#include "tools/zuvctl_driver_tables.h"

#include "common/com_error.h"
#include "driver/device/comm_control.h"
#include "driver/device/shared_settings.h"
#include "driver/device/thread_context.h"

namespace zuv::tools {

using driver::Class_ComSetting;
using driver::Class_IO;

// Class_IO operations that answer False with no reason of their own; docs/zuvctl.md lists the
// same names (a test holds the two together).
const std::vector<std::string> kNoDeviceAction = {
    "GetDeviceOperatorsFile",          "GetDeviceAllData",
    "SetDeviceRegKey",                 "DoDeviceGenericCommand",
    "Do_VOLA_LoadArticles_Conversion", "Do_VOLA_DumpPeriodArticles_Conversion",
    "ReceiveGenericFileFromEcr",       "DownloadPeriodicArticlesFileFromEcr",
    "ResetAllArticlesFile",
};
const char* const kNoActionReason = "this register has no device action for this operation: nothing was done";

namespace {

void GiveReasons(OperationTable& table) {
  for (Operation& op : table.operations) {
    for (const std::string& name : kNoDeviceAction)
      if (op.name == name) op.false_reason = kNoActionReason;
  }
}

// CloseDevice that lost what the line owed at its end (an emu+save image not written back)
// fails with the reason the device object kept, instead of a bare False.
Operation CloseDeviceEntry(Class_IO& o) {
  Operation op = Bind(o, "CloseDevice", &Class_IO::CloseDevice);
  op.invoke = [&o](std::vector<Value>&) -> std::optional<Value> {
    const bool closed = o.CloseDevice();
    if (!closed) {
      const std::string why =
          driver::device::ThreadContext().form().PortakDev1->CloseError();
      if (!why.empty()) throw ComError(ErrorKind::kFailed, why);
    }
    return Value(closed);
  };
  return op;
}

}  // namespace

OperationTable ComSettingTable(Class_ComSetting& o) {
  using C = Class_ComSetting;
  return {"Class_ComSetting",
          {
              Bind(o, "GetComPort", &C::GetComPort),
              Bind(o, "SetEcrType", &C::SetEcrType, {"ecrType"}),
              Bind(o, "SetEcrModel", &C::SetEcrModel, {"ecrModel"}),
              Bind(o, "SetComBaudRate", &C::SetComBaudRate, {"baud"}),
              Bind(o, "GetComBaudRate", &C::GetComBaudRate),
              Bind(o, "SetComParity", &C::SetComParity, {"parity"}),
              Bind(o, "GetComParity", &C::GetComParity),
              Bind(o, "SetComDataBit", &C::SetComDataBit, {"numDataBit"}),
              Bind(o, "GetComDataBit", &C::GetComDataBit),
              Bind(o, "SetComStopBit", &C::SetComStopBit, {"numStopBit"}),
              Bind(o, "GetComStopBit", &C::GetComStopBit),
              Bind(o, "SetLauncherDirPath", &C::SetLauncherDirPath, {"path"}),
              Bind(o, "SetInputFilePath", &C::SetInputFilePath, {"path"}),
              Bind(o, "SetOutputFilePath", &C::SetOutputFilePath, {"path"}),
              Bind(o, "SetErrorFilePath", &C::SetErrorFilePath, {"path"}),
              Bind(o, "SetLogFilePath", &C::SetLogFilePath, {"path"}),
              Bind(o, "SetAzzFiscFilePath", &C::SetAzzFiscFilePath, {"path"}),
              Bind(o, "SetDepartmentsFilePath", &C::SetDepartmentsFilePath, {"path"}),
              Bind(o, "SetVatsFilePath", &C::SetVatsFilePath, {"path"}),
              Bind(o, "SetPluFilePath", &C::SetPluFilePath, {"path"}),
              Bind(o, "SetPaymentsFilePath", &C::SetPaymentsFilePath, {"path"}),
              Bind(o, "SetOperatorsFilePath", &C::SetOperatorsFilePath, {"path"}),
              Bind(o, "SetFiscalDataFilePath", &C::SetFiscalDataFilePath, {"path"}),
              Bind(o, "SetArticlesDataFilePath", &C::SetArticlesDataFilePath, {"path"}),
              Bind(o, "SetClientUSBActive", &C::SetClientUSBActive, {"IsUsbOn"}),
              Bind(o, "SetShowDataInEuroCent", &C::SetShowDataInEuroCent, {"InEuroCent"}),
              Bind(o, "SetEliminaCheckDigit", &C::SetEliminaCheckDigit, {"FlagValue"}),
              Bind(o, "GetDeviceVersion", &C::GetDeviceVersion),
              Bind(o, "GetDeviceType", &C::GetDeviceType),
              Bind(o, "GetDeviceCode", &C::GetDeviceCode),
              Bind(o, "GetEcrMatr", &C::GetEcrMatr),
              Bind(o, "SetDeviceDefaults", &C::SetDeviceDefaults, {"currLauncherDataDir"}),
          }};
}

OperationTable ClassIOTable(Class_IO& o) {
  using C = Class_IO;
  OperationTable table{"Class_IO",
          {
              Bind(o, "OpenDevice", &C::OpenDevice, {"ComPort"}),
              CloseDeviceEntry(o),
              Bind(o, "ReadDeviceMatr", &C::ReadDeviceMatr),
              Bind(o, "IsPortOpen", &C::IsPortOpen),
              Bind(o, "GetDeviceStatus", &C::GetDeviceStatus),
              Bind(o, "GetDeviceDGFE_forDates", &C::GetDeviceDGFE_forDates, {"DataI", "DataF"}),
              Bind(o, "GetDeviceDGFE_forDatesNumSco", &C::GetDeviceDGFE_forDatesNumSco,
                   {"DataI", "DataF", "NumScoI", "NumScoF"}),
              Bind(o, "GetDeviceFiscalData", &C::GetDeviceFiscalData, {"InAppend"}),
              Bind(o, "DoDeviceFiscalReport", &C::DoDeviceFiscalReport),
              Bind(o, "DoDeviceReadFiscalReport", &C::DoDeviceReadFiscalReport, {"doPrint"}),
              Bind(o, "DoDeviceClearFileReparti", &C::DoDeviceClearFileReparti, {"doPrint"}),
              Bind(o, "DoDeviceGenericCommand", &C::DoDeviceGenericCommand, {"cmd", "outstr"}),
              Bind(o, "GetDeviceDepartmentFile", &C::GetDeviceDepartmentFile, {"InAppend"}),
              Bind(o, "GetDeviceVATFile", &C::GetDeviceVATFile, {"InAppend"}),
              Bind(o, "GetDevicePluFile", &C::GetDevicePluFile, {"InAppend"}),
              Bind(o, "GetDevicePaymentsFile", &C::GetDevicePaymentsFile, {"InAppend"}),
              Bind(o, "GetDeviceOperatorsFile", &C::GetDeviceOperatorsFile, {"InAppend"}),
              Bind(o, "GetDeviceAllData", &C::GetDeviceAllData, {"Dinamici", "Statici", "InAppend"}),
              Bind(o, "SetDeviceRegKey", &C::SetDeviceRegKey),
              Bind(o, "TransmitArticlesFileToEcr", &C::TransmitArticlesFileToEcr, {"InputFile", "EcrNum", "PreCancel"}),
              Bind(o, "TransmitGenericFileToEcr", &C::TransmitGenericFileToEcr, {"sDataType", "sInputFile"}),
              Bind(o, "DownloadArticlesFileFromEcr", &C::DownloadArticlesFileFromEcr, {"EcrNum", "InAppend"}),
              Bind(o, "Do_SL_LoadArticles_Conversion", &C::Do_SL_LoadArticles_Conversion, {"sInp", "sOut", "InAppend"}),
              Bind(o, "Do_SL_LoadGeneric_Conversion", &C::Do_SL_LoadGeneric_Conversion,
                   {"sDataType", "sInp", "sOut", "InAppend"}),
              Bind(o, "Do_SL_DumpArticles_Conversion", &C::Do_SL_DumpArticles_Conversion, {"sInp", "sOut", "InAppend"}),
              Bind(o, "Do_SL_DumpDepartments_Conversion", &C::Do_SL_DumpDepartments_Conversion,
                   {"sInp", "sOut", "InAppend"}),
              Bind(o, "Do_SL_InternalPlu_Conversion", &C::Do_SL_InternalPlu_Conversion, {"sInp", "sOut", "InAppend"}),
              Bind(o, "Do_VOLA_LoadArticles_Conversion", &C::Do_VOLA_LoadArticles_Conversion,
                   {"sInp", "sOut", "InAppend"}),
              Bind(o, "Do_VOLA_DumpPeriodArticles_Conversion", &C::Do_VOLA_DumpPeriodArticles_Conversion,
                   {"sInp", "sOut", "InAppend"}),
              Bind(o, "ReceiveGenericFileFromEcr", &C::ReceiveGenericFileFromEcr, {"FileId", "InAppend"}),
              Bind(o, "DownloadPeriodicArticlesFileFromEcr", &C::DownloadPeriodicArticlesFileFromEcr,
                   {"EcrNum", "InAppend"}),
              Bind(o, "ResetAllArticlesFile", &C::ResetAllArticlesFile, {"EcrNum"}),
          }};
  GiveReasons(table);
  return table;
}

}  // namespace zuv::tools
