' Late-bound test of Corvix.ocx as a script host sees it: creates CorvixCtl and KesmoService by
' ProgID and calls every member. No device object is bound (a script cannot be one), so each
' command method must fail with "Object variable not set" (91) after its arguments were taken;
' StampaRapporti and the keyboard range rule answer without a device. Events need a host that
' pumps messages and are tested from C++. Wine's cscript hides run-time errors: every call is
' followed by a check of Err, and the script ends with a summary line the runner looks for.
'
'   sh run_vbscript.sh WINE_RUN PREFIX corvix_test.vbs WORKDIR   (runs it after checks.vbs; WORKDIR: an empty folder)
Dim c, k, r, s, a, b, d, n, m, p
Set c = CreateObject("Corvix.CorvixCtl")
Expect "CreateObject Corvix.CorvixCtl", Err.Number, Err.Description
If Not IsObject(c) Then
  GiveUp "cannot create Corvix.CorvixCtl"
End If

' ---- Properties ------------------------------------------------------------------------------
r = c.OcxVersione : Expect "OcxVersione", Err.Number, Err.Description
Check "OcxVersione names the component", Left(r, 18) = "CorvixCtl.ocx  v. "
CheckValue "TimeOut", c.TimeOut, 8000, "Long"
c.TimeOut = 5000 : Expect "TimeOut = 5000", Err.Number, Err.Description
CheckValue "TimeOut below 8000 is ignored", c.TimeOut, 8000, "Long"
c.TimeOut = 12000 : Expect "TimeOut = 12000", Err.Number, Err.Description
CheckValue "TimeOut", c.TimeOut, 12000, "Long"
CheckValue "CallMethod", c.CallMethod, 0, "Long"
c.CallMethod = 2 : Expect "CallMethod = 2", Err.Number, Err.Description
CheckValue "CallMethod", c.CallMethod, 2, "Long"
c.CallMethod = 7 : Expect "CallMethod = 7", Err.Number, Err.Description
CheckValue "CallMethod outside 0 to 2 is ignored", c.CallMethod, 2, "Long"
c.CallMethod = 0
CheckValue "AppVersion", c.AppVersion, "", "String"
c.AppVersion = "4.1" : Expect "AppVersion = 4.1", Err.Number, Err.Description
CheckValue "AppVersion", c.AppVersion, "4.1", "String"
CheckValue "ECRModel", c.ECRModel, "", "String"
CheckValue "BinaryMode", c.BinaryMode, False, "Boolean"
c.ECRModel = "x"
Check "ECRModel is read-only", Err.Number <> 0
Err.Clear

' ---- Without a device object -------------------------------------------------------------------
c.DevOpen Nothing
ExpectError "DevOpen Nothing", 91, Err.Number
c.DevClose
ExpectError "DevClose", 91, Err.Number
s = "x" : n = 1 : m = 0
c.Notify s, n, m : Expect "Notify without a pending command", Err.Number, Err.Description
c.AsyncNotify s, m : Expect "AsyncNotify", Err.Number, Err.Description
r = c.AppOutput(False, "dati") : ExpectError "AppOutput", 91, Err.Number
r = c.StampaRapporti("10") : Expect "StampaRapporti", Err.Number, Err.Description
CheckValue "StampaRapporti sends nothing", r, 2, "Long"
r = c.StampaRapportoZ("10") : ExpectError "StampaRapportoZ", 91, Err.Number
r = c.StampaRapportoX("10") : ExpectError "StampaRapportoX", 91, Err.Number
r = c.App_CleanRapporto() : ExpectError "App_CleanRapporto", 91, Err.Number
a = "old" : b = "old" : d = "old"
r = c.App_GetStatus(a, b, d) : ExpectError "App_GetStatus", 91, Err.Number
r = c.GetStatus() : ExpectError "GetStatus", 91, Err.Number
r = c.GetStatus(a) : ExpectError "GetStatus(ExtCode)", 91, Err.Number
r = c.App_StatoEsecuzioneLastCmd(a) : ExpectError "App_StatoEsecuzioneLastCmd", 91, Err.Number
r = c.App_Vendita("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "") : ExpectError "App_Vendita", 91, Err.Number
r = c.App_AnnulloVendita("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "") : ExpectError "App_AnnulloVendita", 91, Err.Number
r = c.App_CambioMerce("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "") : ExpectError "App_CambioMerce", 91, Err.Number
r = c.App_AnnulloCambioMerce("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "") : ExpectError "App_AnnulloCambioMerce", 91, Err.Number
r = c.App_VenditaA("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "", "", "", "", "") : ExpectError "App_VenditaA", 91, Err.Number
r = c.App_AnnulloVenditaA("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "", "", "", "", "") : ExpectError "App_AnnulloVenditaA", 91, Err.Number
r = c.App_CambioMerceA("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "", "", "", "", "") : ExpectError "App_CambioMerceA", 91, Err.Number
r = c.App_AnnulloCambioMerceA("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "", "", "", "", "") : ExpectError "App_AnnulloCambioMerceA", 91, Err.Number
r = c.App_AperturaScontrino(1, "12", "01012024") : ExpectError "App_AperturaScontrino", 91, Err.Number
r = c.App_AperturaScontrinoA(1, "12", "01012024", "FATTURA", "ROSSI", "VIA ROMA 1", "00100", "X", "Y", "", "", "") : ExpectError "App_AperturaScontrinoA", 91, Err.Number
r = c.App_ScontoMaggiorazione(1, 2, "SCONTO", "1,00") : ExpectError "App_ScontoMaggiorazione", 91, Err.Number
r = c.App_AnnulloScontoMaggiorazione(1, 2, "SCONTO", "1,00") : ExpectError "App_AnnulloScontoMaggiorazione", 91, Err.Number
r = c.App_Correzione(2) : ExpectError "App_Correzione", 91, Err.Number
r = c.App_SubTotale() : ExpectError "App_SubTotale", 91, Err.Number
r = c.App_AperturaCassetto(0) : ExpectError "App_AperturaCassetto", 91, Err.Number
r = c.App_Pagamento(1, 1, "CONTANTI", "10,00") : ExpectError "App_Pagamento", 91, Err.Number
r = c.App_PagamentoContoCliente(1, 1, "CONTO", "10,00", 3) : ExpectError "App_PagamentoContoCliente", 91, Err.Number
r = c.App_AnnulloPagamento(1, 1, "CONTANTI", "10,00") : ExpectError "App_AnnulloPagamento", 91, Err.Number
r = c.App_AnnulloPagamentoContoCliente(1, 1, "CONTO", "10,00", 3) : ExpectError "App_AnnulloPagamentoContoCliente", 91, Err.Number
r = c.App_CodiceFiscale("RSSMRA80A01H501U") : ExpectError "App_CodiceFiscale", 91, Err.Number
r = c.App_ScontrinoMultiplo("ON", "") : ExpectError "App_ScontrinoMultiplo", 91, Err.Number
r = c.App_Operatore(1, "1234") : ExpectError "App_Operatore", 91, Err.Number
r = c.App_RestartAnomaliaCarta() : ExpectError "App_RestartAnomaliaCarta", 91, Err.Number
s = "old"
r = c.Preset_Write_Flags(5, "1") : ExpectError "Preset_Write_Flags", 91, Err.Number
r = c.Preset_Read_Flags(5, s) : ExpectError "Preset_Read_Flags", 91, Err.Number
r = c.Preset_Check_Flags(5, s) : ExpectError "Preset_Check_Flags", 91, Err.Number
r = c.Preset_Write_ValoriNumerici(5, "1") : ExpectError "Preset_Write_ValoriNumerici", 91, Err.Number
r = c.Preset_Read_ValoriNumerici(5, s) : ExpectError "Preset_Read_ValoriNumerici", 91, Err.Number
r = c.Preset_Check_ValoriNumerici(5, a, b) : ExpectError "Preset_Check_ValoriNumerici", 91, Err.Number
r = c.Preset_Write_Totalizzatori(5, "1") : ExpectError "Preset_Write_Totalizzatori", 91, Err.Number
r = c.Preset_Read_Totalizzatori(5, s) : ExpectError "Preset_Read_Totalizzatori", 91, Err.Number
r = c.Preset_Check_Totalizzatori(5, a, b) : ExpectError "Preset_Check_Totalizzatori", 91, Err.Number
r = c.Preset_Write_Descrittori(5, "PANE") : ExpectError "Preset_Write_Descrittori", 91, Err.Number
r = c.Preset_Read_Descrittori(5, s) : ExpectError "Preset_Read_Descrittori", 91, Err.Number
r = c.Preset_Check_Descrittori(5, s) : ExpectError "Preset_Check_Descrittori", 91, Err.Number
r = c.Preset_Write_Data(5, "01012024") : ExpectError "Preset_Write_Data", 91, Err.Number
r = c.Preset_Read_Data(5, s) : ExpectError "Preset_Read_Data", 91, Err.Number
r = c.Preset_Check_Data(5, s) : ExpectError "Preset_Check_Data", 91, Err.Number
r = c.App_ConfermaWriteDescrPerAmbulante("") : ExpectError "App_ConfermaWriteDescrPerAmbulante", 91, Err.Number
r = c.Preset_Tipo_Tastiera(1, "") : ExpectError "Preset_Tipo_Tastiera", 91, Err.Number
r = c.Preset_Write_Tastiera(1, 1, 2, "AB") : ExpectError "Preset_Write_Tastiera", 91, Err.Number
r = c.Preset_Read_Tastiera(1, 1, 2, s) : ExpectError "Preset_Read_Tastiera", 91, Err.Number
r = c.Preset_Check_Tastiera(1, 1, 2, s) : ExpectError "Preset_Check_Tastiera", 91, Err.Number
' The keyboard's argument rule answers before the device is needed.
p = 3
r = c.Preset_Write_Tastiera(p, 1, 2, "AB") : Expect "Preset_Write_Tastiera page 3", Err.Number, Err.Description
CheckValue "Preset_Write_Tastiera with page 3", r, 3, "Long"
r = c.Preset_Read_Tastiera(1, 1, 49, s) : Expect "Preset_Read_Tastiera 49 keys", Err.Number, Err.Description
CheckValue "Preset_Read_Tastiera with 49 keys", r, 3, "Long"
' An argument that cannot be converted fails before anything else.
r = c.App_Correzione("due") : ExpectError "App_Correzione with text", 13, Err.Number

' ---- KesmoService ------------------------------------------------------------------------------
Set k = CreateObject("Corvix.KesmoService")
Expect "CreateObject Corvix.KesmoService", Err.Number, Err.Description
CheckValue "lpTimeOut of a new service", k.lpTimeOut, 0, "Long"
k.lpTimeOut = 0
r = k.WaitResponse() : Expect "WaitResponse", Err.Number, Err.Description
CheckValue "WaitResponse with no time", r, -1, "Integer"
k.lpCallMethod = 1 : CheckValue "lpCallMethod", k.lpCallMethod, 1, "Long"
k.LastBufferedResult = -3 : CheckValue "LastBufferedResult", k.LastBufferedResult, -3, "Long"
k.CmdStartAt = 123456 : CheckValue "CmdStartAt", k.CmdStartAt, 123456, "Long"
k.DummyFrames = 2 : CheckValue "DummyFrames", k.DummyFrames, 2, "Integer"
k.DeviceLocked = True : CheckValue "DeviceLocked", k.DeviceLocked, True, "Boolean"
k.TermReq = True : CheckValue "TermReq", k.TermReq, True, "Boolean"
k.RxReceived = True : CheckValue "RxReceived", k.RxReceived, True, "Boolean"
k.RxReceived = False : CheckValue "RxReceived", k.RxReceived, False, "Boolean"
Expect "KesmoService properties", Err.Number, Err.Description
CheckValue "CnvBinToHEX", k.CnvBinToHEX("AB"), "4142", "String"
CheckValue "CnvHEXToBin", k.CnvHEXToBin("414243"), "ABC", "String"
s = "!0" & Chr(35) & "abc"
n = 2 : m = 99
r = k.GetField(s, n, m) : Expect "GetField", Err.Number, Err.Description
CheckValue "GetField", r, "abc", "String"
CheckValue "GetField writes the field's length back", m, 3, "Integer"
n = 5
r = k.GetField(s, n, m)
CheckValue "GetField of a missing field", r, "", "String"
CheckValue "GetField's length of a missing field", m, -1, "Integer"
k.SaveResult Chr(34) & "17" : Expect "SaveResult", Err.Number, Err.Description
CheckValue "SaveResult stores field 1", k.LastBufferedResult, 17, "Long"
k.SaveResult Chr(34) & "-4"
CheckValue "SaveResult stores -3 for a negative code", k.LastBufferedResult, -3, "Long"

Set k = Nothing
Set c = Nothing
Expect "releasing the objects", Err.Number, Err.Description

Finish
