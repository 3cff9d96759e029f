' Late-bound test of Zuv_WM_DLL as a script host sees it: creates both classes by ProgID and
' calls every member, checking results, result types and the write-back of by-reference
' arguments. Wine's cscript hides run-time errors, so every call is followed by Expect, which
' reports Err; the script ends with a summary line that the runner looks for, and exits with
' 1 when anything failed.
'
'   sh run_vbscript.sh WINE_RUN PREFIX zuv_wm_dll_test.vbs WORKDIR   (runs it after checks.vbs; WORKDIR: an empty folder)
Dim workDir, fso
workDir = WScript.Arguments(0)
Set fso = CreateObject("Scripting.FileSystemObject")
Expect "Scripting.FileSystemObject", Err.Number, Err.Description

Dim cs, cs2, io, r, v, s, n, b, path, answer

' ---- Class_ComSetting ------------------------------------------------------------------
Set cs = CreateObject("Zuv_WM_DLL.Class_ComSetting")
Expect "CreateObject Zuv_WM_DLL.Class_ComSetting", Err.Number, Err.Description
If Not IsObject(cs) Then
  GiveUp "cannot create Zuv_WM_DLL.Class_ComSetting"
End If

' Before SetDeviceDefaults every number is 0 and every string empty.
r = cs.GetComPort() : Expect "GetComPort", Err.Number, Err.Description
CheckValue "GetComPort before defaults", r, 0, "Integer"
r = cs.GetComBaudRate() : Expect "GetComBaudRate", Err.Number, Err.Description
CheckValue "GetComBaudRate before defaults", r, 0, "Long"
r = cs.GetComParity() : Expect "GetComParity", Err.Number, Err.Description
CheckValue "GetComParity before defaults", r, "", "String"
r = cs.GetComDataBit() : Expect "GetComDataBit", Err.Number, Err.Description
CheckValue "GetComDataBit before defaults", r, 0, "Integer"
r = cs.GetComStopBit() : Expect "GetComStopBit", Err.Number, Err.Description
CheckValue "GetComStopBit before defaults", r, 0, "Integer"

path = workDir
cs.SetDeviceDefaults path : Expect "SetDeviceDefaults", Err.Number, Err.Description
CheckValue "SetDeviceDefaults leaves its argument alone", path, workDir, "String"
CheckValue "GetComPort after defaults", cs.GetComPort(), 1, "Integer"
CheckValue "GetComBaudRate after defaults", cs.GetComBaudRate(), 9600, "Long"
CheckValue "GetComParity after defaults", cs.GetComParity(), "N", "String"
CheckValue "GetComDataBit after defaults", cs.GetComDataBit(), 8, "Integer"
CheckValue "GetComStopBit after defaults", cs.GetComStopBit(), 1, "Integer"

' Setters take variables (by reference) and literals (by value) alike.
n = 19200
cs.SetComBaudRate n : Expect "SetComBaudRate variable", Err.Number, Err.Description
CheckValue "GetComBaudRate", cs.GetComBaudRate(), 19200, "Long"
Check "SetComBaudRate leaves its argument's value alone", n = 19200
cs.SetComBaudRate 115200 : Expect "SetComBaudRate literal", Err.Number, Err.Description
CheckValue "GetComBaudRate", cs.GetComBaudRate(), 115200, "Long"
s = "E"
cs.SetComParity s : Expect "SetComParity variable", Err.Number, Err.Description
CheckValue "GetComParity", cs.GetComParity(), "E", "String"
cs.SetComParity "o" : Expect "SetComParity literal", Err.Number, Err.Description
CheckValue "GetComParity stores the letter as passed", cs.GetComParity(), "o", "String"
n = 7
cs.SetComDataBit n : Expect "SetComDataBit", Err.Number, Err.Description
CheckValue "GetComDataBit", cs.GetComDataBit(), 7, "Integer"
cs.SetComStopBit 2 : Expect "SetComStopBit", Err.Number, Err.Description
CheckValue "GetComStopBit", cs.GetComStopBit(), 2, "Integer"
s = " Modello 1 "
cs.SetEcrModel s : Expect "SetEcrModel", Err.Number, Err.Description
cs.SetEcrType "ECR" : Expect "SetEcrType", Err.Number, Err.Description

r = cs.SetLauncherDirPath("") : Expect "SetLauncherDirPath", Err.Number, Err.Description
CheckValue "SetLauncherDirPath", r, True, "Boolean"
path = workDir & "\SRW_DATI.TXT"
r = cs.SetInputFilePath(path) : Expect "SetInputFilePath", Err.Number, Err.Description
CheckValue "SetInputFilePath", r, True, "Boolean"
r = cs.SetOutputFilePath("") : Expect "SetOutputFilePath", Err.Number, Err.Description
CheckValue "SetOutputFilePath", r, True, "Boolean"
r = cs.SetErrorFilePath("") : Expect "SetErrorFilePath", Err.Number, Err.Description
CheckValue "SetErrorFilePath", r, True, "Boolean"
r = cs.SetLogFilePath("") : Expect "SetLogFilePath", Err.Number, Err.Description
CheckValue "SetLogFilePath", r, True, "Boolean"
r = cs.SetAzzFiscFilePath("") : Expect "SetAzzFiscFilePath", Err.Number, Err.Description
CheckValue "SetAzzFiscFilePath", r, True, "Boolean"
r = cs.SetDepartmentsFilePath(workDir & "\reparti.txt") : Expect "SetDepartmentsFilePath", Err.Number, Err.Description
CheckValue "SetDepartmentsFilePath", r, True, "Boolean"
r = cs.SetVatsFilePath(workDir & "\iva.txt") : Expect "SetVatsFilePath", Err.Number, Err.Description
CheckValue "SetVatsFilePath", r, True, "Boolean"
r = cs.SetPluFilePath(workDir & "\plu.txt") : Expect "SetPluFilePath", Err.Number, Err.Description
CheckValue "SetPluFilePath", r, True, "Boolean"
r = cs.SetPaymentsFilePath(workDir & "\pagamenti.txt") : Expect "SetPaymentsFilePath", Err.Number, Err.Description
CheckValue "SetPaymentsFilePath", r, True, "Boolean"
r = cs.SetOperatorsFilePath(workDir & "\operatori.txt") : Expect "SetOperatorsFilePath", Err.Number, Err.Description
CheckValue "SetOperatorsFilePath", r, True, "Boolean"
r = cs.SetFiscalDataFilePath(workDir & "\fiscali.txt") : Expect "SetFiscalDataFilePath", Err.Number, Err.Description
CheckValue "SetFiscalDataFilePath", r, True, "Boolean"
r = cs.SetArticlesDataFilePath(workDir & "\articoli.txt") : Expect "SetArticlesDataFilePath", Err.Number, Err.Description
CheckValue "SetArticlesDataFilePath", r, True, "Boolean"

b = False
r = cs.SetClientUSBActive(b) : Expect "SetClientUSBActive", Err.Number, Err.Description
CheckValue "SetClientUSBActive", r, True, "Boolean"
CheckValue "SetClientUSBActive leaves its argument alone", b, False, "Boolean"
r = cs.SetShowDataInEuroCent(False) : Expect "SetShowDataInEuroCent", Err.Number, Err.Description
CheckValue "SetShowDataInEuroCent returns a Boolean true", r, True, "Boolean"
r = cs.SetEliminaCheckDigit(True) : Expect "SetEliminaCheckDigit", Err.Number, Err.Description
CheckValue "SetEliminaCheckDigit returns a Boolean true", r, True, "Boolean"

r = cs.GetDeviceVersion() : Expect "GetDeviceVersion", Err.Number, Err.Description
CheckValue "GetDeviceVersion", r, "Zuv_WM_DLL versione ""Varnholt Quentra"" - Rel.: 1.0.0.2", "String"
r = cs.GetDeviceType() : Expect "GetDeviceType", Err.Number, Err.Description
CheckValue "GetDeviceType", r, "Varnholt Quentra", "String"
r = cs.GetDeviceCode() : Expect "GetDeviceCode", Err.Number, Err.Description
CheckValue "GetDeviceCode", r, 3, "Integer"
r = cs.GetEcrMatr() : Expect "GetEcrMatr", Err.Number, Err.Description
CheckValue "GetEcrMatr", r, "", "String"

' Objects of one thread share one set of settings.
Set cs2 = CreateObject("Zuv_WM_DLL.Class_ComSetting")
Expect "second Class_ComSetting", Err.Number, Err.Description
CheckValue "a second object sees the first one's baud rate", cs2.GetComBaudRate(), 115200, "Long"
cs2.SetComStopBit 1 : Expect "SetComStopBit on the second object", Err.Number, Err.Description
CheckValue "the first object sees the second one's stop bits", cs.GetComStopBit(), 1, "Integer"

' Arguments that do not fit the parameter fail the call and change nothing.
s = "otto"
cs.SetComDataBit s
ExpectError "SetComDataBit with text", 13, Err.Number
CheckValue "the refused argument is unchanged", s, "otto", "String"
cs.SetComDataBit 70000
ExpectError "SetComDataBit beyond Integer", 6, Err.Number
CheckValue "GetComDataBit after refused calls", cs.GetComDataBit(), 7, "Integer"

' ---- Class_IO -----------------------------------------------------------------------------
' No register is connected: device operations report failure.
Set io = CreateObject("Zuv_WM_DLL.Class_IO")
Expect "CreateObject Zuv_WM_DLL.Class_IO", Err.Number, Err.Description
If Not IsObject(io) Then
  GiveUp "cannot create Zuv_WM_DLL.Class_IO"
End If

r = io.IsPortOpen() : Expect "IsPortOpen", Err.Number, Err.Description
CheckValue "IsPortOpen", r, False, "Boolean"
r = io.GetDeviceStatus() : Expect "GetDeviceStatus", Err.Number, Err.Description
CheckValue "GetDeviceStatus without an open port", r, -1, "Integer"
r = io.ReadDeviceMatr() : Expect "ReadDeviceMatr", Err.Number, Err.Description
CheckValue "ReadDeviceMatr without an open port", r, "", "String"
n = 9
r = io.OpenDevice(n) : Expect "OpenDevice", Err.Number, Err.Description
CheckValue "OpenDevice with no register", r, False, "Boolean"
CheckValue "OpenDevice leaves its argument alone", n, 9, "Integer"
CheckValue "GetComPort after a failed OpenDevice", cs.GetComPort(), 1, "Integer"
r = io.CloseDevice() : Expect "CloseDevice", Err.Number, Err.Description
Check "CloseDevice returns a Boolean", TypeName(r) = "Boolean"

r = io.GetDeviceDGFE_forDates("01012024", "31012024") : Expect "GetDeviceDGFE_forDates", Err.Number, Err.Description
CheckValue "GetDeviceDGFE_forDates", r, False, "Boolean"
r = io.GetDeviceDGFE_forDatesNumSco("01012024", "01012024", 1, 5)
Expect "GetDeviceDGFE_forDatesNumSco", Err.Number, Err.Description
CheckValue "GetDeviceDGFE_forDatesNumSco", r, False, "Boolean"
r = io.GetDeviceFiscalData(False) : Expect "GetDeviceFiscalData", Err.Number, Err.Description
CheckValue "GetDeviceFiscalData", r, False, "Boolean"
r = io.DoDeviceFiscalReport() : Expect "DoDeviceFiscalReport", Err.Number, Err.Description
CheckValue "DoDeviceFiscalReport", r, False, "Boolean"
r = io.DoDeviceReadFiscalReport(True) : Expect "DoDeviceReadFiscalReport", Err.Number, Err.Description
CheckValue "DoDeviceReadFiscalReport", r, False, "Boolean"
r = io.DoDeviceClearFileReparti(True) : Expect "DoDeviceClearFileReparti", Err.Number, Err.Description
CheckValue "DoDeviceClearFileReparti", r, False, "Boolean"

' The one by-reference argument the driver writes: DoDeviceGenericCommand's answer.
answer = "old answer"
r = io.DoDeviceGenericCommand("STATO", answer) : Expect "DoDeviceGenericCommand", Err.Number, Err.Description
CheckValue "DoDeviceGenericCommand", r, False, "Boolean"
CheckValue "DoDeviceGenericCommand writes an empty answer back", answer, "", "String"
answer = 12
r = io.DoDeviceGenericCommand("STATO", answer) : Expect "DoDeviceGenericCommand, number", Err.Number, Err.Description
CheckValue "the answer variable takes the string written back", answer, "", "String"

r = io.GetDeviceDepartmentFile(False) : Expect "GetDeviceDepartmentFile", Err.Number, Err.Description
CheckValue "GetDeviceDepartmentFile", r, False, "Boolean"
r = io.GetDeviceVATFile(False) : Expect "GetDeviceVATFile", Err.Number, Err.Description
CheckValue "GetDeviceVATFile", r, False, "Boolean"
r = io.GetDevicePluFile(True) : Expect "GetDevicePluFile", Err.Number, Err.Description
CheckValue "GetDevicePluFile", r, False, "Boolean"
r = io.GetDevicePaymentsFile(False) : Expect "GetDevicePaymentsFile", Err.Number, Err.Description
CheckValue "GetDevicePaymentsFile", r, False, "Boolean"
r = io.GetDeviceOperatorsFile(False) : Expect "GetDeviceOperatorsFile", Err.Number, Err.Description
CheckValue "GetDeviceOperatorsFile", r, False, "Boolean"
Check "GetDeviceOperatorsFile writes no file", Not fso.FileExists(workDir & "\operatori.txt")
r = io.GetDeviceAllData(True, True, False) : Expect "GetDeviceAllData", Err.Number, Err.Description
CheckValue "GetDeviceAllData", r, False, "Boolean"
r = io.SetDeviceRegKey() : Expect "SetDeviceRegKey", Err.Number, Err.Description
CheckValue "SetDeviceRegKey", r, False, "Boolean"

r = io.TransmitArticlesFileToEcr(workDir & "\missing.txt", "1", False)
Expect "TransmitArticlesFileToEcr", Err.Number, Err.Description
CheckValue "TransmitArticlesFileToEcr", r, False, "Boolean"
r = io.TransmitGenericFileToEcr("ARTICOLI", workDir & "\missing.txt")
Expect "TransmitGenericFileToEcr", Err.Number, Err.Description
CheckValue "TransmitGenericFileToEcr of another type", r, False, "Boolean"
r = io.DownloadArticlesFileFromEcr("1", False) : Expect "DownloadArticlesFileFromEcr", Err.Number, Err.Description
CheckValue "DownloadArticlesFileFromEcr", r, False, "Boolean"

' Conversions work on files only: strings reach the driver intact through the interface.
Dim dumpIn, dumpOut, f, line
dumpIn = workDir & "\dump_reparti.txt"
dumpOut = workDir & "\SRW_TOTREPARTI.TXT"
Set f = fso.CreateTextFile(dumpIn, True)
f.Write "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3" & vbCrLf
f.Close
Expect "writing the department dump", Err.Number, Err.Description
b = False
r = io.Do_SL_DumpDepartments_Conversion(dumpIn, dumpOut, b)
Expect "Do_SL_DumpDepartments_Conversion", Err.Number, Err.Description
CheckValue "Do_SL_DumpDepartments_Conversion", r, True, "Boolean"
Set f = fso.OpenTextFile(dumpOut, 1)
line = f.ReadLine
f.Close
Expect "reading the SL dump", Err.Number, Err.Description
CheckValue "the SL record", line, "RDUM,@R,N3,:SURGELATI,Q12.000,V4560,E,A1;", "String"
CheckValue "the paths are unchanged", dumpOut, workDir & "\SRW_TOTREPARTI.TXT", "String"

r = io.Do_SL_DumpArticles_Conversion(workDir & "\missing.txt", workDir & "\out_articoli.txt", False)
Expect "Do_SL_DumpArticles_Conversion", Err.Number, Err.Description
CheckValue "Do_SL_DumpArticles_Conversion of a missing file", r, False, "Boolean"
r = io.Do_SL_InternalPlu_Conversion(dumpIn, workDir & "\out_plu.txt", False)
Expect "Do_SL_InternalPlu_Conversion", Err.Number, Err.Description
CheckValue "Do_SL_InternalPlu_Conversion of a file without PLUs", r, False, "Boolean"
r = io.Do_SL_LoadArticles_Conversion(workDir & "\missing.txt", workDir & "\load_articoli.txt", False)
Expect "Do_SL_LoadArticles_Conversion", Err.Number, Err.Description
CheckValue "Do_SL_LoadArticles_Conversion of a missing file", r, False, "Boolean"
r = io.Do_SL_LoadGeneric_Conversion("reparti", dumpIn, workDir & "\load_reparti.txt", False)
Expect "Do_SL_LoadGeneric_Conversion", Err.Number, Err.Description
CheckValue "Do_SL_LoadGeneric_Conversion compares the type exactly", r, False, "Boolean"
r = io.Do_VOLA_LoadArticles_Conversion(dumpIn, workDir & "\vola1.txt", False)
Expect "Do_VOLA_LoadArticles_Conversion", Err.Number, Err.Description
CheckValue "Do_VOLA_LoadArticles_Conversion", r, False, "Boolean"
r = io.Do_VOLA_DumpPeriodArticles_Conversion(dumpIn, workDir & "\vola2.txt", False)
Expect "Do_VOLA_DumpPeriodArticles_Conversion", Err.Number, Err.Description
CheckValue "Do_VOLA_DumpPeriodArticles_Conversion", r, False, "Boolean"
Check "the VOLA conversions write no file", Not fso.FileExists(workDir & "\vola1.txt") And Not fso.FileExists(workDir & "\vola2.txt")
r = io.ReceiveGenericFileFromEcr("1", False) : Expect "ReceiveGenericFileFromEcr", Err.Number, Err.Description
CheckValue "ReceiveGenericFileFromEcr", r, False, "Boolean"
r = io.DownloadPeriodicArticlesFileFromEcr("1", False)
Expect "DownloadPeriodicArticlesFileFromEcr", Err.Number, Err.Description
CheckValue "DownloadPeriodicArticlesFileFromEcr", r, False, "Boolean"
r = io.ResetAllArticlesFile("1") : Expect "ResetAllArticlesFile", Err.Number, Err.Description
CheckValue "ResetAllArticlesFile", r, False, "Boolean"

' Class_IO reads the settings Class_ComSetting stored on this thread: a departments download
' goes to the path set above, which no register fills here.
Check "no department file without a register", Not fso.FileExists(workDir & "\reparti.txt")

Set io = Nothing
Set cs2 = Nothing
Set cs = Nothing
Expect "releasing the objects", Err.Number, Err.Description

Finish
