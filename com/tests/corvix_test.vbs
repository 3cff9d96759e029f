' Late-bound test of Corvix.ocx as a script host sees it: creates CorvixCtl and KesmoService by
' ProgID and calls every member. No device object is bound (a script cannot be one), so each
' command method must fail with "Object variable not set" (91) after its arguments were taken;
' StampaRapporti and the keyboard range rule answer without a device. Events need a host that
' pumps messages and are tested from C++. Wine's cscript hides run-time errors: every call is
' followed by a check of Err, and the script ends with a summary line the runner looks for.
'
'   sh run_vbscript.sh WINE_RUN PREFIX corvix_test.vbs WORKDIR   (runs it after checks.vbs; WORKDIR: an empty folder)
Dim c, k, r, s, n, m, p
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
' Every command method without a device object: its arguments are taken, then it fails with
' "Object variable not set" (91).
Dim calls, callName
calls = Array("DevOpen Nothing", "DevClose", "AppOutput", "StampaRapportoZ", "StampaRapportoX", _
              "App_CleanRapporto", "App_GetStatus", "GetStatus", "GetStatus(ExtCode)", _
              "App_StatoEsecuzioneLastCmd", "App_Vendita", "App_AnnulloVendita", "App_CambioMerce", _
              "App_AnnulloCambioMerce", "App_VenditaA", "App_AnnulloVenditaA", "App_CambioMerceA", _
              "App_AnnulloCambioMerceA", "App_AperturaScontrino", "App_AperturaScontrinoA", _
              "App_ScontoMaggiorazione", "App_AnnulloScontoMaggiorazione", "App_Correzione", _
              "App_SubTotale", "App_AperturaCassetto", "App_Pagamento", _
              "App_PagamentoContoCliente", "App_AnnulloPagamento", _
              "App_AnnulloPagamentoContoCliente", "App_CodiceFiscale", "App_ScontrinoMultiplo", _
              "App_Operatore", "App_RestartAnomaliaCarta", "Preset_Write_Flags", _
              "Preset_Read_Flags", "Preset_Check_Flags", "Preset_Write_ValoriNumerici", _
              "Preset_Read_ValoriNumerici", "Preset_Check_ValoriNumerici", _
              "Preset_Write_Totalizzatori", "Preset_Read_Totalizzatori", _
              "Preset_Check_Totalizzatori", "Preset_Write_Descrittori", "Preset_Read_Descrittori", _
              "Preset_Check_Descrittori", "Preset_Write_Data", "Preset_Read_Data", _
              "Preset_Check_Data", "App_ConfermaWriteDescrPerAmbulante", "Preset_Tipo_Tastiera", _
              "Preset_Write_Tastiera", "Preset_Read_Tastiera", "Preset_Check_Tastiera")
For Each callName In calls
  ExpectError callName, 91, ErrorOfCallWithoutDevice(callName)
Next
s = "x" : n = 1 : m = 0
c.Notify s, n, m : Expect "Notify without a pending command", Err.Number, Err.Description
c.AsyncNotify s, m : Expect "AsyncNotify", Err.Number, Err.Description
r = c.StampaRapporti("10") : Expect "StampaRapporti", Err.Number, Err.Description
CheckValue "StampaRapporti sends nothing", r, 2, "Long"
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

' One call of the loop above, by its name; returns the error it left (5 for a name it does
' not know). By-reference arguments are variables holding "old".
Function ErrorOfCallWithoutDevice(name)
  Dim r, s, a, b, d
  s = "old" : a = "old" : b = "old" : d = "old"
  On Error Resume Next
  Select Case name
    Case "DevOpen Nothing"
      c.DevOpen Nothing
    Case "DevClose"
      c.DevClose
    Case "AppOutput"
      r = c.AppOutput(False, "dati")
    Case "StampaRapportoZ"
      r = c.StampaRapportoZ("10")
    Case "StampaRapportoX"
      r = c.StampaRapportoX("10")
    Case "App_CleanRapporto"
      r = c.App_CleanRapporto()
    Case "App_GetStatus"
      r = c.App_GetStatus(a, b, d)
    Case "GetStatus"
      r = c.GetStatus()
    Case "GetStatus(ExtCode)"
      r = c.GetStatus(a)
    Case "App_StatoEsecuzioneLastCmd"
      r = c.App_StatoEsecuzioneLastCmd(a)
    Case "App_Vendita"
      r = c.App_Vendita("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "")
    Case "App_AnnulloVendita"
      r = c.App_AnnulloVendita("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "")
    Case "App_CambioMerce"
      r = c.App_CambioMerce("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "")
    Case "App_AnnulloCambioMerce"
      r = c.App_AnnulloCambioMerce("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "")
    Case "App_VenditaA"
      r = c.App_VenditaA("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "", "", "", "", "")
    Case "App_AnnulloVenditaA"
      r = c.App_AnnulloVenditaA("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "", "", "", "", "")
    Case "App_CambioMerceA"
      r = c.App_CambioMerceA("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "", "", "", "", "")
    Case "App_AnnulloCambioMerceA"
      r = c.App_AnnulloCambioMerceA("1", "0", "123", "1", "0", "PANE", "1,00", "1", "", "", "", "", "", "", "", "", "")
    Case "App_AperturaScontrino"
      r = c.App_AperturaScontrino(1, "12", "01012024")
    Case "App_AperturaScontrinoA"
      r = c.App_AperturaScontrinoA(1, "12", "01012024", "FATTURA", "ROSSI", "VIA ROMA 1", "00100", "X", "Y", "", "", "")
    Case "App_ScontoMaggiorazione"
      r = c.App_ScontoMaggiorazione(1, 2, "SCONTO", "1,00")
    Case "App_AnnulloScontoMaggiorazione"
      r = c.App_AnnulloScontoMaggiorazione(1, 2, "SCONTO", "1,00")
    Case "App_Correzione"
      r = c.App_Correzione(2)
    Case "App_SubTotale"
      r = c.App_SubTotale()
    Case "App_AperturaCassetto"
      r = c.App_AperturaCassetto(0)
    Case "App_Pagamento"
      r = c.App_Pagamento(1, 1, "CONTANTI", "10,00")
    Case "App_PagamentoContoCliente"
      r = c.App_PagamentoContoCliente(1, 1, "CONTO", "10,00", 3)
    Case "App_AnnulloPagamento"
      r = c.App_AnnulloPagamento(1, 1, "CONTANTI", "10,00")
    Case "App_AnnulloPagamentoContoCliente"
      r = c.App_AnnulloPagamentoContoCliente(1, 1, "CONTO", "10,00", 3)
    Case "App_CodiceFiscale"
      r = c.App_CodiceFiscale("RSSMRA80A01H501U")
    Case "App_ScontrinoMultiplo"
      r = c.App_ScontrinoMultiplo("ON", "")
    Case "App_Operatore"
      r = c.App_Operatore(1, "1234")
    Case "App_RestartAnomaliaCarta"
      r = c.App_RestartAnomaliaCarta()
    Case "Preset_Write_Flags"
      r = c.Preset_Write_Flags(5, "1")
    Case "Preset_Read_Flags"
      r = c.Preset_Read_Flags(5, s)
    Case "Preset_Check_Flags"
      r = c.Preset_Check_Flags(5, s)
    Case "Preset_Write_ValoriNumerici"
      r = c.Preset_Write_ValoriNumerici(5, "1")
    Case "Preset_Read_ValoriNumerici"
      r = c.Preset_Read_ValoriNumerici(5, s)
    Case "Preset_Check_ValoriNumerici"
      r = c.Preset_Check_ValoriNumerici(5, a, b)
    Case "Preset_Write_Totalizzatori"
      r = c.Preset_Write_Totalizzatori(5, "1")
    Case "Preset_Read_Totalizzatori"
      r = c.Preset_Read_Totalizzatori(5, s)
    Case "Preset_Check_Totalizzatori"
      r = c.Preset_Check_Totalizzatori(5, a, b)
    Case "Preset_Write_Descrittori"
      r = c.Preset_Write_Descrittori(5, "PANE")
    Case "Preset_Read_Descrittori"
      r = c.Preset_Read_Descrittori(5, s)
    Case "Preset_Check_Descrittori"
      r = c.Preset_Check_Descrittori(5, s)
    Case "Preset_Write_Data"
      r = c.Preset_Write_Data(5, "01012024")
    Case "Preset_Read_Data"
      r = c.Preset_Read_Data(5, s)
    Case "Preset_Check_Data"
      r = c.Preset_Check_Data(5, s)
    Case "App_ConfermaWriteDescrPerAmbulante"
      r = c.App_ConfermaWriteDescrPerAmbulante("")
    Case "Preset_Tipo_Tastiera"
      r = c.Preset_Tipo_Tastiera(1, "")
    Case "Preset_Write_Tastiera"
      r = c.Preset_Write_Tastiera(1, 1, 2, "AB")
    Case "Preset_Read_Tastiera"
      r = c.Preset_Read_Tastiera(1, 1, 2, s)
    Case "Preset_Check_Tastiera"
      r = c.Preset_Check_Tastiera(1, 1, 2, s)
    Case Else
      Err.Raise 5
  End Select
  ErrorOfCallWithoutDevice = Err.Number
  Err.Clear
End Function

Finish
