' The driver library reaching a register as a script host sees it: Zuv_WM_DLL's Class_IO opens
' the line, asks the register's status and serial number, and closes. The status goes through
' the application control CorvixCtl1, which the library creates through COM from the
' registered Corvix.ocx (the library carries no control code of its own). The register is the
' emulator behind port 1 (ZUVNOLVA_COM1=emu:, set by the test).
'
'   sh run_vbscript.sh WINE_RUN PREFIX driver_register_test.vbs WORKDIR   (runs it after checks.vbs; WORKDIR: an empty folder)
Dim cs, io, r, n, path
Set cs = CreateObject("Zuv_WM_DLL.Class_ComSetting")
Expect "CreateObject Zuv_WM_DLL.Class_ComSetting", Err.Number, Err.Description
Set io = CreateObject("Zuv_WM_DLL.Class_IO")
Expect "CreateObject Zuv_WM_DLL.Class_IO", Err.Number, Err.Description
If Not IsObject(cs) Or Not IsObject(io) Then
  GiveUp "cannot create the driver's classes"
End If

path = WScript.Arguments(0)
cs.SetDeviceDefaults path : Expect "SetDeviceDefaults", Err.Number, Err.Description

n = 1
r = io.OpenDevice(n) : Expect "OpenDevice", Err.Number, Err.Description
CheckValue "OpenDevice on the emulated register", r, True, "Boolean"
r = io.IsPortOpen() : Expect "IsPortOpen", Err.Number, Err.Description
CheckValue "IsPortOpen after OpenDevice", r, True, "Boolean"
r = io.GetDeviceStatus() : Expect "GetDeviceStatus", Err.Number, Err.Description
CheckValue "GetDeviceStatus through the control", r, 0, "Integer"
r = io.GetDeviceStatus() : Expect "GetDeviceStatus again", Err.Number, Err.Description
CheckValue "GetDeviceStatus a second time (the control closed its channel)", r, 0, "Integer"
r = io.ReadDeviceMatr() : Expect "ReadDeviceMatr", Err.Number, Err.Description
CheckValue "ReadDeviceMatr", r, "99QTN012", "String"
r = io.CloseDevice() : Expect "CloseDevice", Err.Number, Err.Description
CheckValue "CloseDevice", r, True, "Boolean"
r = io.GetDeviceStatus() : Expect "GetDeviceStatus after CloseDevice", Err.Number, Err.Description
CheckValue "GetDeviceStatus after CloseDevice", r, -1, "Integer"

Set io = Nothing
Set cs = Nothing
Expect "releasing the objects", Err.Number, Err.Description

Finish
