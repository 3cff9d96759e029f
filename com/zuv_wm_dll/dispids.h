#pragma once
// Every automation member of the driver library's classes with its fixed dispatch identifier,
// in the form of control/dispids.h: each X(name, id, kind) row names a member exactly as
// published (and as the C++ member of zuv::driver that it calls is named). The COM classes
// build their forwarders from these rows; comsetting_dispid::k<name> and io_dispid::k<name>
// are the identifiers for the library's own late-bound callers and tests.
#include <cstdint>

#include "control/dispids.h"

namespace zuv::com {

// Class_ComSetting (interface _Class_ComSetting).
#define ZUV_CLASS_COMSETTING_MEMBERS(X)            \
  X(GetComPort, 0x60030000, kMethod)               \
  X(SetEcrType, 0x60030001, kMethod)               \
  X(SetEcrModel, 0x60030002, kMethod)              \
  X(SetComBaudRate, 0x60030003, kMethod)           \
  X(GetComBaudRate, 0x60030004, kMethod)           \
  X(SetComParity, 0x60030005, kMethod)             \
  X(GetComParity, 0x60030006, kMethod)             \
  X(SetComDataBit, 0x60030007, kMethod)            \
  X(GetComDataBit, 0x60030008, kMethod)            \
  X(SetComStopBit, 0x60030009, kMethod)            \
  X(GetComStopBit, 0x6003000a, kMethod)            \
  X(SetLauncherDirPath, 0x6003000b, kMethod)       \
  X(SetInputFilePath, 0x6003000c, kMethod)         \
  X(SetOutputFilePath, 0x6003000d, kMethod)        \
  X(SetErrorFilePath, 0x6003000e, kMethod)         \
  X(SetLogFilePath, 0x6003000f, kMethod)           \
  X(SetAzzFiscFilePath, 0x60030010, kMethod)       \
  X(SetDepartmentsFilePath, 0x60030011, kMethod)   \
  X(SetVatsFilePath, 0x60030012, kMethod)          \
  X(SetPluFilePath, 0x60030013, kMethod)           \
  X(SetPaymentsFilePath, 0x60030014, kMethod)      \
  X(SetOperatorsFilePath, 0x60030015, kMethod)     \
  X(SetFiscalDataFilePath, 0x60030016, kMethod)    \
  X(SetArticlesDataFilePath, 0x60030017, kMethod)  \
  X(SetClientUSBActive, 0x60030018, kMethod)       \
  X(SetShowDataInEuroCent, 0x60030019, kMethod)    \
  X(SetEliminaCheckDigit, 0x6003001a, kMethod)     \
  X(GetDeviceVersion, 0x6003001b, kMethod)         \
  X(GetDeviceType, 0x6003001c, kMethod)            \
  X(GetDeviceCode, 0x6003001d, kMethod)            \
  X(GetEcrMatr, 0x6003001e, kMethod)               \
  X(SetDeviceDefaults, 0x6003001f, kMethod)

// Class_IO (interface _Class_IO).
#define ZUV_CLASS_IO_MEMBERS(X)                                  \
  X(OpenDevice, 0x60030000, kMethod)                             \
  X(CloseDevice, 0x60030001, kMethod)                            \
  X(ReadDeviceMatr, 0x60030002, kMethod)                         \
  X(IsPortOpen, 0x60030003, kMethod)                             \
  X(GetDeviceStatus, 0x60030004, kMethod)                        \
  X(GetDeviceDGFE_forDates, 0x60030005, kMethod)                 \
  X(GetDeviceDGFE_forDatesNumSco, 0x60030006, kMethod)           \
  X(GetDeviceFiscalData, 0x60030007, kMethod)                    \
  X(DoDeviceFiscalReport, 0x60030008, kMethod)                   \
  X(DoDeviceReadFiscalReport, 0x60030009, kMethod)               \
  X(DoDeviceClearFileReparti, 0x6003000a, kMethod)               \
  X(DoDeviceGenericCommand, 0x6003000b, kMethod)                 \
  X(GetDeviceDepartmentFile, 0x6003000c, kMethod)                \
  X(GetDeviceVATFile, 0x6003000d, kMethod)                       \
  X(GetDevicePluFile, 0x6003000e, kMethod)                       \
  X(GetDevicePaymentsFile, 0x6003000f, kMethod)                  \
  X(GetDeviceOperatorsFile, 0x60030010, kMethod)                 \
  X(GetDeviceAllData, 0x60030011, kMethod)                       \
  X(SetDeviceRegKey, 0x60030012, kMethod)                        \
  X(TransmitArticlesFileToEcr, 0x60030013, kMethod)              \
  X(TransmitGenericFileToEcr, 0x60030014, kMethod)               \
  X(DownloadArticlesFileFromEcr, 0x60030015, kMethod)            \
  X(Do_SL_LoadArticles_Conversion, 0x60030016, kMethod)          \
  X(Do_SL_LoadGeneric_Conversion, 0x60030017, kMethod)           \
  X(Do_SL_DumpArticles_Conversion, 0x60030018, kMethod)          \
  X(Do_SL_DumpDepartments_Conversion, 0x60030019, kMethod)       \
  X(Do_SL_InternalPlu_Conversion, 0x6003001a, kMethod)           \
  X(Do_VOLA_LoadArticles_Conversion, 0x6003001b, kMethod)        \
  X(Do_VOLA_DumpPeriodArticles_Conversion, 0x6003001c, kMethod)  \
  X(ReceiveGenericFileFromEcr, 0x6003001d, kMethod)              \
  X(DownloadPeriodicArticlesFileFromEcr, 0x6003001e, kMethod)    \
  X(ResetAllArticlesFile, 0x6003001f, kMethod)

#define ZUV_DRIVER_DISPID_CONSTANT(name, id, kind) inline constexpr std::int32_t k##name = id;
#define ZUV_DRIVER_DISPID_ROW(name, id, kind) control::DispatchMember{#name, id, control::MemberKind::kind},

namespace comsetting_dispid {
ZUV_CLASS_COMSETTING_MEMBERS(ZUV_DRIVER_DISPID_CONSTANT)
}  // namespace comsetting_dispid

namespace io_dispid {
ZUV_CLASS_IO_MEMBERS(ZUV_DRIVER_DISPID_CONSTANT)
}  // namespace io_dispid

inline constexpr control::DispatchMember kClassComSettingMembers[] = {ZUV_CLASS_COMSETTING_MEMBERS(ZUV_DRIVER_DISPID_ROW)};
inline constexpr control::DispatchMember kClassIOMembers[] = {ZUV_CLASS_IO_MEMBERS(ZUV_DRIVER_DISPID_ROW)};

#undef ZUV_DRIVER_DISPID_CONSTANT
#undef ZUV_DRIVER_DISPID_ROW

}  // namespace zuv::com
