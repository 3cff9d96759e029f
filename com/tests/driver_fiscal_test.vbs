' The fiscal operations and the journal download as a script host sees them: Zuv_WM_DLL's
' Class_IO on the emulator behind port 1 (ZUVNOLVA_COM1=emu:, set by the test) downloads the
' fiscal totals and the journal of 1 to 5 March 2024 of the emulator's default image, prints the
' Z report, and the files are checked.
'
'   sh run_vbscript.sh WINE_RUN PREFIX driver_fiscal_test.vbs WORKDIR   (runs it after checks.vbs; WORKDIR: an empty folder)
Dim cs, io, fso, r, n, path, fiscal, journal, append, dataI, dataF, f, text

Function FirstLine(file)
  FirstLine = "(missing)"
  If fso.FileExists(file) Then
    Set f = fso.OpenTextFile(file, 1)
    If f.AtEndOfStream Then
      FirstLine = ""
    Else
      FirstLine = f.ReadLine()
    End If
    f.Close
  End If
End Function

Set fso = CreateObject("Scripting.FileSystemObject")
Expect "CreateObject Scripting.FileSystemObject", Err.Number, Err.Description
Set cs = CreateObject("Zuv_WM_DLL.Class_ComSetting")
Expect "CreateObject Zuv_WM_DLL.Class_ComSetting", Err.Number, Err.Description
Set io = CreateObject("Zuv_WM_DLL.Class_IO")
Expect "CreateObject Zuv_WM_DLL.Class_IO", Err.Number, Err.Description
If Not IsObject(cs) Or Not IsObject(io) Or Not IsObject(fso) Then
  GiveUp "cannot create the driver's classes"
End If

path = WScript.Arguments(0)
fiscal = path & "\SRW_FISCALE.TXT"
journal = path & "\DFGE_20240301_20240305.txt"
cs.SetDeviceDefaults path : Expect "SetDeviceDefaults", Err.Number, Err.Description
r = cs.SetOutputFilePath(path & "\SRW_OUT.TXT") : Expect "SetOutputFilePath", Err.Number, Err.Description
r = cs.SetFiscalDataFilePath(fiscal) : Expect "SetFiscalDataFilePath", Err.Number, Err.Description

n = 1
r = io.OpenDevice(n) : Expect "OpenDevice", Err.Number, Err.Description
CheckValue "OpenDevice on the emulated register", r, True, "Boolean"

append = False
r = io.GetDeviceFiscalData(append) : Expect "GetDeviceFiscalData", Err.Number, Err.Description
CheckValue "GetDeviceFiscalData", r, True, "Boolean"
CheckValue "first line of the fiscal totals", FirstLine(fiscal), "29|TOT. RISCOSSO GIORN.|187,40", "String"
Set f = fso.OpenTextFile(fiscal, 1)
text = f.ReadAll() : f.Close
Expect "reading the fiscal totals", Err.Number, Err.Description
Check "fifteen lines ended by CR LF", UBound(Split(text, vbCrLf)) = 15
Check "the last line", InStr(text, "84|NUM. RIPRISTINI|0" & vbCrLf) > 0

dataI = "01032024" : dataF = "05032024"
r = io.GetDeviceDGFE_forDates(dataI, dataF) : Expect "GetDeviceDGFE_forDates", Err.Number, Err.Description
CheckValue "GetDeviceDGFE_forDates", r, True, "Boolean"
CheckValue "first line of the journal file", FirstLine(journal), "SCONTRINO FISCALE", "String"
Set f = fso.OpenTextFile(journal, 1)
text = f.ReadAll() : f.Close
Check "pass 2 follows pass 1", InStr(text, "TOTALE EURO") < InStr(text, "CHIUSURA GIORNALIERA")

dataI = "31022024"
r = io.GetDeviceDGFE_forDates(dataI, dataF) : Expect "GetDeviceDGFE_forDates 31022024", Err.Number, Err.Description
CheckValue "GetDeviceDGFE_forDates with 31 February", r, False, "Boolean"
Check "no file for 31 February", Not fso.FileExists(path & "\DFGE_20240231_20240305.txt")

r = io.DoDeviceFiscalReport() : Expect "DoDeviceFiscalReport", Err.Number, Err.Description
CheckValue "DoDeviceFiscalReport", r, True, "Boolean"
append = True
r = io.GetDeviceFiscalData(append) : Expect "GetDeviceFiscalData after the Z report", Err.Number, Err.Description
Set f = fso.OpenTextFile(fiscal, 1)
text = f.ReadAll() : f.Close
Check "the Z report reset the daily total", InStr(text, "29|TOT. RISCOSSO GIORN.|0,00" & vbCrLf) > 0
Check "and counted the closure", InStr(text, "83|NUM. CHIUSURE FISC.|128" & vbCrLf) > 0

r = io.CloseDevice() : Expect "CloseDevice", Err.Number, Err.Description
CheckValue "CloseDevice", r, True, "Boolean"

Set io = Nothing
Set cs = Nothing
Expect "releasing the objects", Err.Number, Err.Description

Finish
