' The table transfers as a script host sees them: Zuv_WM_DLL's Class_IO on the emulator behind
' port 1 (ZUVNOLVA_COM1=emu:, set by the test) downloads the departments, internal PLUs and
' articles of the emulator's default image, uploads an articles file (a new article, a change of
' an existing one, a type-7 barcode, one the register refuses and one that cannot be sent), and
' downloads the articles again: the records sent come back, the refused ones are in the error
' file. Then a departments file with a Windows-1252 letter goes up and comes back. The calls are
' those zuvctl and the launcher make, late-bound, by reference.
'
'   sh run_vbscript.sh WINE_RUN PREFIX driver_tables_test.vbs WORKDIR   (runs it after checks.vbs; WORKDIR: an empty folder)
Dim cs, io, fso, r, n, path, append, preCancel, ecr, f, text
Dim departments, plus, articles, load, depLoad, errors, dataType

Function ReadText(file)
  ReadText = "(missing)"
  If fso.FileExists(file) Then
    Set f = fso.OpenTextFile(file, 1)
    If f.AtEndOfStream Then
      ReadText = ""
    Else
      ReadText = f.ReadAll()
    End If
    f.Close
  End If
End Function

' True when text holds line as one whole line ended by CR LF.
Function HasLine(text, line)
  HasLine = InStr(vbCrLf & text, vbCrLf & line & vbCrLf) > 0
End Function

Sub CheckLine(what, file, text, line)
  checks = checks + 1
  If Not HasLine(text, line) Then Report what & ": no line [" & line & "] in " & file & ": [" & text & "]"
End Sub

Sub CheckNoLine(what, file, text, part)
  checks = checks + 1
  If InStr(text, part) > 0 Then Report what & ": [" & part & "] found in " & file
End Sub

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
departments = path & "\SRW_TOTREPARTI.TXT"
plus = path & "\SRW_TOTPLU.TXT"
articles = path & "\SRW_ARTICOLI.TXT"
load = path & "\ART_LOAD.TXT"
depLoad = path & "\REP_LOAD.TXT"
errors = path & "\SRW_ERR.TXT"
cs.SetDeviceDefaults path : Expect "SetDeviceDefaults", Err.Number, Err.Description
r = cs.SetDepartmentsFilePath(departments) : Expect "SetDepartmentsFilePath", Err.Number, Err.Description
r = cs.SetPluFilePath(plus) : Expect "SetPluFilePath", Err.Number, Err.Description
r = cs.SetArticlesDataFilePath(articles) : Expect "SetArticlesDataFilePath", Err.Number, Err.Description
r = cs.SetErrorFilePath(errors) : Expect "SetErrorFilePath", Err.Number, Err.Description

n = 1
r = io.OpenDevice(n) : Expect "OpenDevice", Err.Number, Err.Description
CheckValue "OpenDevice on the emulated register", r, True, "Boolean"

' --- Downloads ---
append = False
r = io.GetDeviceDepartmentFile(append) : Expect "GetDeviceDepartmentFile", Err.Number, Err.Description
CheckValue "GetDeviceDepartmentFile", r, True, "Boolean"
text = ReadText(departments)
CheckLine "departments: header", departments, text, "DataCode|DataDescription|Description|Quantity|Sold|Index"
CheckLine "department 3", departments, text, "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3"

r = io.GetDevicePluFile(append) : Expect "GetDevicePluFile", Err.Number, Err.Description
CheckValue "GetDevicePluFile", r, True, "Boolean"
text = ReadText(plus)
CheckLine "PLUs: header", plus, text, "DataCode|DataDescription|Description|Quantity|Sold|Index"
CheckLine "PLU 2", plus, text, "43|TOT. PLU_INT N.2|FOCACCIA|3,000|5,40|2"

ecr = "1"
r = io.DownloadArticlesFileFromEcr(ecr, append) : Expect "DownloadArticlesFileFromEcr", Err.Number, Err.Description
CheckValue "DownloadArticlesFileFromEcr", r, True, "Boolean"
text = ReadText(articles)
CheckLine "articles: header", articles, text, "DataCode|DataDescription|Quantity|Sold|Barcode"
CheckLine "article 8001234567890", articles, text, "42|TOT. PLU_BCR |24,000|10,80|8001234567890"
CheckNoLine "no uploaded article yet", articles, text, "8009999000011"

' The download cleared the totals it saved: a second one (appended) reads them as zero.
append = True
r = io.GetDeviceDepartmentFile(append) : Expect "GetDeviceDepartmentFile appended", Err.Number, Err.Description
CheckValue "GetDeviceDepartmentFile appended", r, True, "Boolean"
text = ReadText(departments)
CheckLine "department 3 still in the file", departments, text, "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3"
CheckLine "department 3 cleared", departments, text, "41|TOT. REPARTO N.3|SURGELATI|0,000|0,00|3"

' --- Upload ---
' A new article, a change of an existing one (the register answers "exists", the driver sends a
' change), a type-7 barcode (sent with its first 7 characters), one in a department the register
' does not have (refused, code 7), one whose barcode type is not a 16-bit number (never sent: -2002).
Set f = fso.CreateTextFile(load, True)
f.Write "Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2|PriceLevel3|SingleItem" & vbCrLf
f.Write "8009999000011|1|BISCOTTI|1|2,49|0|0|0" & vbCrLf
f.Write "8001234567890|1|ACQUA FRIZZANTE|2|0,50|0|0|0" & vbCrLf
f.Write "2000099000007|7|SALAME A PESO|1|0,00|0|0|0" & vbCrLf
f.Write "8009999000028|1|RIFIUTATO|99|1,00|0|0|0" & vbCrLf
f.Write "8009999000035|70000|TIPO ERRATO|1|1,00|0|0|0" & vbCrLf
f.Close
Expect "writing the load file", Err.Number, Err.Description

preCancel = False
r = io.TransmitArticlesFileToEcr(load, ecr, preCancel) : Expect "TransmitArticlesFileToEcr", Err.Number, Err.Description
CheckValue "TransmitArticlesFileToEcr (refused records do not fail it)", r, True, "Boolean"
text = ReadText(errors)
CheckLine "the refused article in the error file", errors, text, "8009999000028|1|RIFIUTATO|99|1,00|0|0|0 --> Error n.7"
CheckLine "the unsendable article in the error file", errors, text, "8009999000035|70000|TIPO ERRATO|1|1,00|0|0|0 --> Error n.-2002"
Check "two lines in the error file", UBound(Split(text, vbCrLf)) = 2

' Departments: a description with a Windows-1252 letter reaches the register and comes back in the
' download byte for byte; a number above the table size (40) is logged with our code -2001.
Set f = fso.CreateTextFile(depLoad, True)
f.Write "Department|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode|Group" & vbCrLf
f.Write "7|CAFF" & Chr(200) & " BAR|1,10|0|0|1|1" & vbCrLf
f.Write "41|OLTRE|1,00|0|0|1|1" & vbCrLf
f.Close
Expect "writing the departments load file", Err.Number, Err.Description
dataType = "REPARTI"
r = io.TransmitGenericFileToEcr(dataType, depLoad) : Expect "TransmitGenericFileToEcr REPARTI", Err.Number, Err.Description
CheckValue "TransmitGenericFileToEcr REPARTI", r, True, "Boolean"
text = ReadText(errors)
CheckLine "the department above the table size in the error file", errors, text, "41|OLTRE|1,00|0|0|1|1 --> Error n.-2001"
append = False
r = io.GetDeviceDepartmentFile(append) : Expect "GetDeviceDepartmentFile after the upload", Err.Number, Err.Description
CheckValue "GetDeviceDepartmentFile after the upload", r, True, "Boolean"
text = ReadText(departments)
CheckLine "the uploaded department came back", departments, text, "41|TOT. REPARTO N.7|CAFF" & Chr(200) & " BAR|0,000|0,00|7"
CheckNoLine "no department 41", departments, text, "N.41|"

append = False
r = io.DownloadArticlesFileFromEcr(ecr, append) : Expect "DownloadArticlesFileFromEcr after the upload", Err.Number, Err.Description
CheckValue "DownloadArticlesFileFromEcr after the upload", r, True, "Boolean"
text = ReadText(articles)
CheckLine "the new article came back", articles, text, "42|TOT. PLU_BCR |0,000|0,00|8009999000011"
CheckLine "the changed article is still there, once", articles, text, "42|TOT. PLU_BCR |0,000|0,00|8001234567890"
Check "the changed article is not doubled", UBound(Split(text, "|8001234567890" & vbCrLf)) = 1
CheckLine "the type-7 article came back with 7 characters", articles, text, "42|TOT. PLU_BCR |0,000|0,00|2000099"
CheckNoLine "the refused article did not", articles, text, "8009999000028"
CheckNoLine "the unsendable article did not", articles, text, "8009999000035"

r = io.CloseDevice() : Expect "CloseDevice", Err.Number, Err.Description
CheckValue "CloseDevice", r, True, "Boolean"

Set io = Nothing
Set cs = Nothing
Expect "releasing the objects", Err.Number, Err.Description

Finish
