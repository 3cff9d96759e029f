' The COM servers as the MSI installed them: each ProgID leads to its server in the installed
' program folder, the classes are created from there, and the driver library reports its own
' fixed release from its version resource. Runs after com/tests/checks.vbs (run_vbscript.sh).
Dim sh, folder, cs, io, c, r
Set sh = CreateObject("WScript.Shell")
Expect "CreateObject WScript.Shell", Err.Number, Err.Description
folder = "C:\Program Files\ZuvNolva\"

Sub CheckServer(progId, file)
  Dim clsid, server
  clsid = sh.RegRead("HKCR\" & progId & "\CLSID\") : Expect "RegRead " & progId & "\CLSID", Err.Number, Err.Description
  server = sh.RegRead("HKCR\CLSID\" & clsid & "\InprocServer32\")
  Expect "RegRead InprocServer32 of " & progId, Err.Number, Err.Description
  CheckValue progId & " server", LCase(server), LCase(folder & file), "String"
End Sub
CheckServer "Zuv_WM_DLL.Class_IO", "Zuv_WM_DLL.dll"
CheckServer "Zuv_WM_DLL.Class_ComSetting", "Zuv_WM_DLL.dll"
CheckServer "Corvix.CorvixCtl", "Corvix.ocx"
CheckServer "Corvix.KesmoService", "Corvix.ocx"

Set io = CreateObject("Zuv_WM_DLL.Class_IO")
Expect "CreateObject Zuv_WM_DLL.Class_IO", Err.Number, Err.Description
Check "Zuv_WM_DLL.Class_IO is an object", IsObject(io)
Set cs = CreateObject("Zuv_WM_DLL.Class_ComSetting")
Expect "CreateObject Zuv_WM_DLL.Class_ComSetting", Err.Number, Err.Description
r = cs.GetDeviceVersion() : Expect "GetDeviceVersion", Err.Number, Err.Description
CheckValue "GetDeviceVersion", r, "Zuv_WM_DLL versione ""Varnholt Quentra"" - Rel.: 1.0.0.2", "String"

Set c = CreateObject("Corvix.CorvixCtl")
Expect "CreateObject Corvix.CorvixCtl", Err.Number, Err.Description
r = c.OcxVersione : Expect "OcxVersione", Err.Number, Err.Description
Check "OcxVersione names the component", Left(r, 18) = "CorvixCtl.ocx  v. "
Finish
