#pragma once
// The members of the driver's two classes, each declared once: one row per member, in
// interface order, X(name, dispatch id, kind, result type, parameters). The parameters are
// P<n>(type1, name1, type2, name2, ...); the names are the published ones. Everything that
// lists the members is made from these rows: the classes' own declarations, the COM
// identifiers (com/zuv_wm_dll/dispids.h) and forwarders, the launcher's DriverOperations and its
// three implementations (the library, the COM client, the test fake) and zuvctl's tables. The
// type library (com/zuv_wm_dll/zuv_wm_dll.idl) is written by hand; a test holds it to the rows.
//
// A new member: its row here, its body in class_io.cpp or class_comsetting.cpp, its test (and
// its line in the IDL).
//
// Meaning of the columns for the COM layer: kind is a control::MemberKind (every member of these
// classes is a kMethod), and a bool parameter or result is a VARIANT_BOOL unless the IDL says
// VARIANT (SetShowDataInEuroCent, SetEliminaCheckDigit answer a VARIANT of Boolean type).
#include <cstdint>
#include <string>

// Class_ComSetting (interface _Class_ComSetting).
#define ZUV_CLASS_COMSETTING_MEMBERS(X) \
  X(GetComPort, 0x60030000, kMethod, std::int16_t, P0())                                                     \
  X(SetEcrType, 0x60030001, kMethod, void, P1(const std::string&, ecrType))                                  \
  X(SetEcrModel, 0x60030002, kMethod, void, P1(const std::string&, ecrModel))                                \
  X(SetComBaudRate, 0x60030003, kMethod, void, P1(std::int32_t, baud))                                       \
  X(GetComBaudRate, 0x60030004, kMethod, std::int32_t, P0())                                                 \
  X(SetComParity, 0x60030005, kMethod, void, P1(const std::string&, parity))                                 \
  X(GetComParity, 0x60030006, kMethod, std::string, P0())                                                    \
  X(SetComDataBit, 0x60030007, kMethod, void, P1(std::int16_t, numDataBit))                                  \
  X(GetComDataBit, 0x60030008, kMethod, std::int16_t, P0())                                                  \
  X(SetComStopBit, 0x60030009, kMethod, void, P1(std::int16_t, numStopBit))                                  \
  X(GetComStopBit, 0x6003000a, kMethod, std::int16_t, P0())                                                  \
  X(SetLauncherDirPath, 0x6003000b, kMethod, bool, P1(const std::string&, path))                             \
  X(SetInputFilePath, 0x6003000c, kMethod, bool, P1(const std::string&, path))                               \
  X(SetOutputFilePath, 0x6003000d, kMethod, bool, P1(const std::string&, path))                              \
  X(SetErrorFilePath, 0x6003000e, kMethod, bool, P1(const std::string&, path))                               \
  X(SetLogFilePath, 0x6003000f, kMethod, bool, P1(const std::string&, path))                                 \
  X(SetAzzFiscFilePath, 0x60030010, kMethod, bool, P1(const std::string&, path))                             \
  X(SetDepartmentsFilePath, 0x60030011, kMethod, bool, P1(const std::string&, path))                         \
  X(SetVatsFilePath, 0x60030012, kMethod, bool, P1(const std::string&, path))                                \
  X(SetPluFilePath, 0x60030013, kMethod, bool, P1(const std::string&, path))                                 \
  X(SetPaymentsFilePath, 0x60030014, kMethod, bool, P1(const std::string&, path))                            \
  X(SetOperatorsFilePath, 0x60030015, kMethod, bool, P1(const std::string&, path))                           \
  X(SetFiscalDataFilePath, 0x60030016, kMethod, bool, P1(const std::string&, path))                          \
  X(SetArticlesDataFilePath, 0x60030017, kMethod, bool, P1(const std::string&, path))                        \
  X(SetClientUSBActive, 0x60030018, kMethod, bool, P1(bool, IsUsbOn))                                        \
  X(SetShowDataInEuroCent, 0x60030019, kMethod, bool, P1(bool, InEuroCent))                                  \
  X(SetEliminaCheckDigit, 0x6003001a, kMethod, bool, P1(bool, FlagValue))                                    \
  X(GetDeviceVersion, 0x6003001b, kMethod, std::string, P0())                                                \
  X(GetDeviceType, 0x6003001c, kMethod, std::string, P0())                                                   \
  X(GetDeviceCode, 0x6003001d, kMethod, std::int16_t, P0())                                                  \
  X(GetEcrMatr, 0x6003001e, kMethod, std::string, P0())                                                      \
  X(SetDeviceDefaults, 0x6003001f, kMethod, void, P1(const std::string&, currLauncherDataDir))              

// Class_IO (interface _Class_IO). V marks the one member Class_IO declares virtual: the COM
// face overrides it so that the other members reach it through the public interface.
#define ZUV_CLASS_IO_ROWS(X, V) \
  X(OpenDevice, 0x60030000, kMethod, bool, P1(std::int16_t, ComPort))                                        \
  X(CloseDevice, 0x60030001, kMethod, bool, P0())                                                            \
  X(ReadDeviceMatr, 0x60030002, kMethod, std::string, P0())                                                  \
  X(IsPortOpen, 0x60030003, kMethod, bool, P0())                                                             \
  X(GetDeviceStatus, 0x60030004, kMethod, std::int16_t, P0())                                                \
  X(GetDeviceDGFE_forDates, 0x60030005, kMethod, bool,                                                       \
    P2(const std::string&, DataI, const std::string&, DataF))                                                \
  X(GetDeviceDGFE_forDatesNumSco, 0x60030006, kMethod, bool,                                                 \
    P4(const std::string&, DataI, const std::string&, DataF, std::int16_t, NumScoI, std::int16_t, NumScoF))  \
  X(GetDeviceFiscalData, 0x60030007, kMethod, bool, P1(bool, InAppend))                                      \
  X(DoDeviceFiscalReport, 0x60030008, kMethod, bool, P0())                                                   \
  X(DoDeviceReadFiscalReport, 0x60030009, kMethod, bool, P1(bool, doPrint))                                  \
  X(DoDeviceClearFileReparti, 0x6003000a, kMethod, bool, P1(bool, doPrint))                                  \
  X(DoDeviceGenericCommand, 0x6003000b, kMethod, bool, P2(const std::string&, cmd, std::string&, outstr))    \
  X(GetDeviceDepartmentFile, 0x6003000c, kMethod, bool, P1(bool, InAppend))                                  \
  X(GetDeviceVATFile, 0x6003000d, kMethod, bool, P1(bool, InAppend))                                         \
  X(GetDevicePluFile, 0x6003000e, kMethod, bool, P1(bool, InAppend))                                         \
  X(GetDevicePaymentsFile, 0x6003000f, kMethod, bool, P1(bool, InAppend))                                    \
  X(GetDeviceOperatorsFile, 0x60030010, kMethod, bool, P1(bool, InAppend))                                   \
  X(GetDeviceAllData, 0x60030011, kMethod, bool, P3(bool, Dinamici, bool, Statici, bool, InAppend))          \
  V(SetDeviceRegKey, 0x60030012, kMethod, bool, P0())                                                        \
  X(TransmitArticlesFileToEcr, 0x60030013, kMethod, bool,                                                    \
    P3(const std::string&, InputFile, const std::string&, EcrNum, bool, PreCancel))                          \
  X(TransmitGenericFileToEcr, 0x60030014, kMethod, bool,                                                     \
    P2(const std::string&, sDataType, const std::string&, sInputFile))                                       \
  X(DownloadArticlesFileFromEcr, 0x60030015, kMethod, bool, P2(const std::string&, EcrNum, bool, InAppend))  \
  X(Do_SL_LoadArticles_Conversion, 0x60030016, kMethod, bool,                                                \
    P3(const std::string&, sInp, const std::string&, sOut, bool, InAppend))                                  \
  X(Do_SL_LoadGeneric_Conversion, 0x60030017, kMethod, bool,                                                 \
    P4(const std::string&, sDataType, const std::string&, sInp, const std::string&, sOut, bool, InAppend))   \
  X(Do_SL_DumpArticles_Conversion, 0x60030018, kMethod, bool,                                                \
    P3(const std::string&, sInp, const std::string&, sOut, bool, InAppend))                                  \
  X(Do_SL_DumpDepartments_Conversion, 0x60030019, kMethod, bool,                                             \
    P3(const std::string&, sInp, const std::string&, sOut, bool, InAppend))                                  \
  X(Do_SL_InternalPlu_Conversion, 0x6003001a, kMethod, bool,                                                 \
    P3(const std::string&, sInp, const std::string&, sOut, bool, InAppend))                                  \
  X(Do_VOLA_LoadArticles_Conversion, 0x6003001b, kMethod, bool,                                              \
    P3(const std::string&, sInp, const std::string&, sOut, bool, InAppend))                                  \
  X(Do_VOLA_DumpPeriodArticles_Conversion, 0x6003001c, kMethod, bool,                                        \
    P3(const std::string&, sInp, const std::string&, sOut, bool, InAppend))                                  \
  X(ReceiveGenericFileFromEcr, 0x6003001d, kMethod, bool, P2(const std::string&, FileId, bool, InAppend))    \
  X(DownloadPeriodicArticlesFileFromEcr, 0x6003001e, kMethod, bool,                                          \
    P2(const std::string&, EcrNum, bool, InAppend))                                                          \
  X(ResetAllArticlesFile, 0x6003001f, kMethod, bool, P1(const std::string&, EcrNum))                        
#define ZUV_CLASS_IO_MEMBERS(X) ZUV_CLASS_IO_ROWS(X, X)

// The parameters of a row spelled for a declaration, "const std::string& DataI, ...".
#define ZUV_MEMBER_PARAMETERS(params) ZUV_MEMBER_PARAMETERS_##params
#define ZUV_MEMBER_PARAMETERS_P0()
#define ZUV_MEMBER_PARAMETERS_P1(t1, n1) t1 n1
#define ZUV_MEMBER_PARAMETERS_P2(t1, n1, t2, n2) t1 n1, t2 n2
#define ZUV_MEMBER_PARAMETERS_P3(t1, n1, t2, n2, t3, n3) t1 n1, t2 n2, t3 n3
#define ZUV_MEMBER_PARAMETERS_P4(t1, n1, t2, n2, t3, n3, t4, n4) t1 n1, t2 n2, t3 n3, t4 n4

// The parameters of a row as the arguments of a call, "DataI, DataF".
#define ZUV_MEMBER_ARGUMENTS(params) ZUV_MEMBER_ARGUMENTS_##params
#define ZUV_MEMBER_ARGUMENTS_P0()
#define ZUV_MEMBER_ARGUMENTS_P1(t1, n1) n1
#define ZUV_MEMBER_ARGUMENTS_P2(t1, n1, t2, n2) n1, n2
#define ZUV_MEMBER_ARGUMENTS_P3(t1, n1, t2, n2, t3, n3) n1, n2, n3
#define ZUV_MEMBER_ARGUMENTS_P4(t1, n1, t2, n2, t3, n3, t4, n4) n1, n2, n3, n4

// The same arguments after a comma (nothing for P0), to follow other arguments of a call.
#define ZUV_MEMBER_MORE_ARGUMENTS(params) ZUV_MEMBER_MORE_ARGUMENTS_##params
#define ZUV_MEMBER_MORE_ARGUMENTS_P0()
#define ZUV_MEMBER_MORE_ARGUMENTS_P1(t1, n1) , n1
#define ZUV_MEMBER_MORE_ARGUMENTS_P2(t1, n1, t2, n2) , n1, n2
#define ZUV_MEMBER_MORE_ARGUMENTS_P3(t1, n1, t2, n2, t3, n3) , n1, n2, n3
#define ZUV_MEMBER_MORE_ARGUMENTS_P4(t1, n1, t2, n2, t3, n3, t4, n4) , n1, n2, n3, n4

// The parameter names as texts, "\"DataI\", \"DataF\"".
#define ZUV_MEMBER_PARAMETER_NAMES(params) ZUV_MEMBER_PARAMETER_NAMES_##params
#define ZUV_MEMBER_PARAMETER_NAMES_P0()
#define ZUV_MEMBER_PARAMETER_NAMES_P1(t1, n1) #n1
#define ZUV_MEMBER_PARAMETER_NAMES_P2(t1, n1, t2, n2) #n1, #n2
#define ZUV_MEMBER_PARAMETER_NAMES_P3(t1, n1, t2, n2, t3, n3) #n1, #n2, #n3
#define ZUV_MEMBER_PARAMETER_NAMES_P4(t1, n1, t2, n2, t3, n3, t4, n4) #n1, #n2, #n3, #n4

// A row as a member function declaration, "bool OpenDevice(std::int16_t ComPort);".
#define ZUV_MEMBER_DECLARATION(name, id, kind, result, params) result name(ZUV_MEMBER_PARAMETERS(params));
#define ZUV_VIRTUAL_MEMBER_DECLARATION(name, id, kind, result, params) \
  virtual result name(ZUV_MEMBER_PARAMETERS(params));
