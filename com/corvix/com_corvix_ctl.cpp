#include "com/corvix/com_corvix_ctl.h"

#include <cmath>
#include <memory>

#include "com/corvix/com_device_object.h"
#include "com/corvix/com_property_bag.h"
#include "com/toolkit/args.h"
#include "com/toolkit/dispatch.h"
#include "control/corvix_members.h"

namespace zuv::com {
namespace {

// HIMETRIC (0.01 mm) and twips (1/1440 inch).
LONG TwipsToHimetric(std::int32_t twips) { return static_cast<LONG>(std::lround(twips * 2540.0 / 1440.0)); }
std::int32_t HimetricToTwips(LONG himetric) { return static_cast<std::int32_t>(std::lround(himetric * 1440.0 / 2540.0)); }

// An optional VARIANT argument that the caller left out.
bool Missing(const VARIANT* v) {
  return v == nullptr || (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND);
}

}  // namespace

ComCorvixCtl::ComCorvixCtl()
    : DispatchObject(IID__CorvixCtl, kProgId),
      events_(static_cast<IConnectionPointContainer&>(*this), *this, DIID___CorvixCtl, true),
      property_changes_(static_cast<IConnectionPointContainer&>(*this), *this, IID_IPropertyNotifySink, false) {
  core_.SetEventSink(this);
  core_.SetSite(this);
}

ComCorvixCtl::~ComCorvixCtl() {
  core_.SetEventSink(nullptr);
  core_.SetSite(nullptr);
  if (advise_holder_ != nullptr) advise_holder_->Release();
  if (site_ != nullptr) site_->Release();
}

HRESULT ComCorvixCtl::QueryInterface(REFIID riid, void** object) { return DispatchObject::QueryInterface(riid, object); }
ULONG ComCorvixCtl::AddRef() { return DispatchObject::AddRef(); }
ULONG ComCorvixCtl::Release() { return DispatchObject::Release(); }

void* ComCorvixCtl::QueryOtherInterface(REFIID riid) {
  if (IsEqualIID(riid, IID_IConnectionPointContainer)) return static_cast<IConnectionPointContainer*>(this);
  if (IsEqualIID(riid, IID_IProvideClassInfo) || IsEqualIID(riid, IID_IProvideClassInfo2)) {
    return static_cast<IProvideClassInfo2*>(this);
  }
  if (IsEqualIID(riid, IID_IOleObject)) return static_cast<IOleObject*>(this);
  if (IsEqualIID(riid, IID_IOleControl)) return static_cast<IOleControl*>(this);
  if (IsEqualIID(riid, IID_IPersistPropertyBag)) return static_cast<IPersistPropertyBag*>(this);
  if (IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStreamInit)) {
    return static_cast<IPersistStreamInit*>(this);
  }
  return nullptr;
}

// ---- Command channel ------------------------------------------------------------------------

HRESULT ComCorvixCtl::DevOpen(IDispatch** Device, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    IDispatch* object = *Required(Device);
    std::shared_ptr<control::DeviceObject> device;
    if (object != nullptr) {
      IPortakChannel* channel = nullptr;
      if (FAILED(object->QueryInterface(IID_IPortakChannel, reinterpret_cast<void**>(&channel)))) {
        throw ComError(ErrorKind::kTypeMismatch, "DevOpen: the object is not a device object of the kit");
      }
      device = std::make_shared<ComDeviceObject>(channel, static_cast<IDispatch*>(static_cast<_CorvixCtl*>(this)));
    }
    out = core_.DevOpen(std::move(device));
  });
}

HRESULT ComCorvixCtl::DevClose() {
  return Run([&] { core_.DevClose(); });
}

HRESULT ComCorvixCtl::Notify(BSTR* Frame, short* Addr, short* ErrCode) {
  return Run([&] { core_.Notify(InText(Frame), In(Addr), In(ErrCode)); });
}

HRESULT ComCorvixCtl::AsyncNotify(BSTR* Frame, short* ErrCode) {
  return Run([&] { core_.AsyncNotify(InText(Frame), In(ErrCode)); });
}

HRESULT ComCorvixCtl::AppOutput(VARIANT_BOOL binMode, BSTR* outData, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.AppOutput(FromVariantBool(binMode), InText(outData));
  });
}

HRESULT ComCorvixCtl::GetStatus(VARIANT* ExtCode, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    if (Missing(ExtCode)) {
      out = core_.GetStatus();
      return;
    }
    // The caller's variable: a variant, or a variant referring to a string variable.
    std::string code;
    out = core_.GetStatus(&code);
    if (V_VT(ExtCode) == (VT_BYREF | VT_BSTR)) {
      AssignBstr(V_BSTRREF(ExtCode), code);
    } else {
      BSTR text = ToBstr(code);
      VariantClear(ExtCode);
      V_VT(ExtCode) = VT_BSTR;
      V_BSTR(ExtCode) = text;
    }
  });
}

HRESULT ComCorvixCtl::get_TimeOut(LONG* value) {
  return Run([&] { Retval(value) = core_.TimeOut(); });
}

HRESULT ComCorvixCtl::put_TimeOut(LONG value) {
  return Run([&] {
    core_.SetTimeOut(value);
    dirty_ = true;
  });
}

HRESULT ComCorvixCtl::get_CallMethod(LONG* value) {
  return Run([&] { Retval(value) = core_.CallMethod(); });
}

HRESULT ComCorvixCtl::put_CallMethod(LONG value) {
  return Run([&] { core_.SetCallMethod(value); });
}

// ---- Descriptive properties ---------------------------------------------------------------

HRESULT ComCorvixCtl::get_AppVersion(BSTR* value) {
  return Run([&] {
    auto& out = Retval(value);
    out = ToBstr(core_.AppVersion());
  });
}

HRESULT ComCorvixCtl::put_AppVersion(BSTR value) {
  return Run([&] { core_.SetAppVersion(FromBstr(value)); });
}

HRESULT ComCorvixCtl::get_ECRModel(BSTR* value) {
  return Run([&] {
    auto& out = Retval(value);
    out = ToBstr(core_.ECRModel());
  });
}

HRESULT ComCorvixCtl::get_BinaryMode(VARIANT_BOOL* value) {
  return Run([&] { Retval(value) = ToVariantBool(core_.BinaryMode()); });
}

HRESULT ComCorvixCtl::get_OcxVersione(VARIANT* value) {
  return Run([&] {
    VARIANT& out = Retval(value);
    BSTR text = ToBstr(core_.OcxVersione());
    V_VT(&out) = VT_BSTR;
    V_BSTR(&out) = text;
  });
}

// ---- Command methods ------------------------------------------------------------------------

HRESULT ComCorvixCtl::Preset_Check_Flags(LONG* Id, BSTR* Valore, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.Preset_Check_Flags(In(Id), InText(Valore));
  });
}

HRESULT ComCorvixCtl::Preset_Read_Flags(LONG* Id, BSTR* Valore, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    TextArg Valore_arg(Valore);
    out = core_.Preset_Read_Flags(In(Id), Valore_arg.text());
    Valore_arg.Commit();
  });
}

HRESULT ComCorvixCtl::Preset_Write_Flags(LONG* Id, BSTR* Valore, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.Preset_Write_Flags(In(Id), InText(Valore));
  });
}

HRESULT ComCorvixCtl::Preset_Check_Descrittori(LONG* Id, BSTR* Valore, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    TextArg Valore_arg(Valore);
    out = core_.Preset_Check_Descrittori(In(Id), Valore_arg.text());
    Valore_arg.Commit();
  });
}

HRESULT ComCorvixCtl::Preset_Read_Descrittori(LONG* Id, BSTR* Valore, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    TextArg Valore_arg(Valore);
    out = core_.Preset_Read_Descrittori(In(Id), Valore_arg.text());
    Valore_arg.Commit();
  });
}

HRESULT ComCorvixCtl::Preset_Write_Descrittori(LONG* Id, BSTR* Valore, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.Preset_Write_Descrittori(In(Id), InText(Valore));
  });
}

HRESULT ComCorvixCtl::Preset_Check_Totalizzatori(LONG* Id, BSTR* NumDecimali, BSTR* NumDigit, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    TextArg NumDecimali_arg(NumDecimali);
    TextArg NumDigit_arg(NumDigit);
    out = core_.Preset_Check_Totalizzatori(In(Id), NumDecimali_arg.text(), NumDigit_arg.text());
    NumDecimali_arg.Commit();
    NumDigit_arg.Commit();
  });
}

HRESULT ComCorvixCtl::Preset_Write_Totalizzatori(LONG* Id, BSTR* Ammontare, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.Preset_Write_Totalizzatori(In(Id), InText(Ammontare));
  });
}

HRESULT ComCorvixCtl::Preset_Read_Totalizzatori(LONG* Id, BSTR* Ammontare, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    TextArg Ammontare_arg(Ammontare);
    out = core_.Preset_Read_Totalizzatori(In(Id), Ammontare_arg.text());
    Ammontare_arg.Commit();
  });
}

HRESULT ComCorvixCtl::Preset_Check_ValoriNumerici(LONG* Id, BSTR* Minimo, BSTR* Massimo, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    TextArg Minimo_arg(Minimo);
    TextArg Massimo_arg(Massimo);
    out = core_.Preset_Check_ValoriNumerici(In(Id), Minimo_arg.text(), Massimo_arg.text());
    Minimo_arg.Commit();
    Massimo_arg.Commit();
  });
}

HRESULT ComCorvixCtl::Preset_Read_ValoriNumerici(LONG* Id, BSTR* Valore, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    TextArg Valore_arg(Valore);
    out = core_.Preset_Read_ValoriNumerici(In(Id), Valore_arg.text());
    Valore_arg.Commit();
  });
}

HRESULT ComCorvixCtl::Preset_Write_ValoriNumerici(LONG* Id, BSTR* Valore, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.Preset_Write_ValoriNumerici(In(Id), InText(Valore));
  });
}

HRESULT ComCorvixCtl::Preset_Check_Tastiera(short* Pagina, short* PosizioneKeyIniziale, short* NumeroTastiDaLeggere, BSTR* Info, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    TextArg Info_arg(Info);
    out = core_.Preset_Check_Tastiera(In(Pagina), In(PosizioneKeyIniziale), In(NumeroTastiDaLeggere), Info_arg.text());
    Info_arg.Commit();
  });
}

HRESULT ComCorvixCtl::Preset_Read_Tastiera(short* Pagina, short* PosizioneKeyIniziale, short* NumeroTastiDaLeggere, BSTR* Info, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    TextArg Info_arg(Info);
    out = core_.Preset_Read_Tastiera(In(Pagina), In(PosizioneKeyIniziale), In(NumeroTastiDaLeggere), Info_arg.text());
    Info_arg.Commit();
  });
}

HRESULT ComCorvixCtl::Preset_Write_Tastiera(short* Pagina, short* PosizioneKeyIniziale, short* NumeroTastiDaScrivere, BSTR* Info, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.Preset_Write_Tastiera(In(Pagina), In(PosizioneKeyIniziale), In(NumeroTastiDaScrivere), InText(Info));
  });
}

HRESULT ComCorvixCtl::StampaRapporti(BSTR* TipoRapporto, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.StampaRapporti(InText(TipoRapporto));
  });
}

HRESULT ComCorvixCtl::App_AperturaScontrino(short* TipoOperazione, BSTR* NumeroDocumento, BSTR* DataDocumento, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_AperturaScontrino(In(TipoOperazione), InText(NumeroDocumento), InText(DataDocumento));
  });
}

HRESULT ComCorvixCtl::App_Vendita(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_Vendita(InText(TipoOperazione), InText(TipoBarCode), InText(Numero), InText(Listino), InText(TipoDiVendita), InText(Descrittore), InText(Importo), InText(Quantita_1), InText(Quantita_2), InText(Quantita_3), InText(Quantita_4), InText(QuantitaTrattata), InText(QuantitaVenduta));
  });
}

HRESULT ComCorvixCtl::App_Pagamento(short* TipoPagamento, short* Numero, BSTR* Descrittore, BSTR* Importo, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_Pagamento(In(TipoPagamento), In(Numero), InText(Descrittore), InText(Importo));
  });
}

HRESULT ComCorvixCtl::App_AnnulloVendita(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_AnnulloVendita(InText(TipoOperazione), InText(TipoBarCode), InText(Numero), InText(Listino), InText(TipoDiVendita), InText(Descrittore), InText(Importo), InText(Quantita_1), InText(Quantita_2), InText(Quantita_3), InText(Quantita_4), InText(QuantitaTrattata), InText(QuantitaVenduta));
  });
}

HRESULT ComCorvixCtl::App_AnnulloCambioMerce(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_AnnulloCambioMerce(InText(TipoOperazione), InText(TipoBarCode), InText(Numero), InText(Listino), InText(TipoDiVendita), InText(Descrittore), InText(Importo), InText(Quantita_1), InText(Quantita_2), InText(Quantita_3), InText(Quantita_4), InText(QuantitaTrattata), InText(QuantitaVenduta));
  });
}

HRESULT ComCorvixCtl::App_CambioMerce(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_CambioMerce(InText(TipoOperazione), InText(TipoBarCode), InText(Numero), InText(Listino), InText(TipoDiVendita), InText(Descrittore), InText(Importo), InText(Quantita_1), InText(Quantita_2), InText(Quantita_3), InText(Quantita_4), InText(QuantitaTrattata), InText(QuantitaVenduta));
  });
}

HRESULT ComCorvixCtl::App_AnnulloPagamento(short* TipoPagamento, short* Numero, BSTR* Descrittore, BSTR* Importo, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_AnnulloPagamento(In(TipoPagamento), In(Numero), InText(Descrittore), InText(Importo));
  });
}

HRESULT ComCorvixCtl::App_AnnulloScontoMaggiorazione(short* TipoPagamento, short* Numero, BSTR* Descrittore, BSTR* Importo, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_AnnulloScontoMaggiorazione(In(TipoPagamento), In(Numero), InText(Descrittore), InText(Importo));
  });
}

HRESULT ComCorvixCtl::App_ScontoMaggiorazione(short* TipoPagamento, short* Numero, BSTR* Descrittore, BSTR* Importo, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_ScontoMaggiorazione(In(TipoPagamento), In(Numero), InText(Descrittore), InText(Importo));
  });
}

HRESULT ComCorvixCtl::StampaRapportoZ(BSTR* TipoRapporto, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.StampaRapportoZ(InText(TipoRapporto));
  });
}

HRESULT ComCorvixCtl::StampaRapportoX(BSTR* TipoRapporto, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.StampaRapportoX(InText(TipoRapporto));
  });
}

HRESULT ComCorvixCtl::App_Correzione(short* Tipo, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_Correzione(In(Tipo));
  });
}

HRESULT ComCorvixCtl::App_SubTotale(LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_SubTotale();
  });
}

HRESULT ComCorvixCtl::App_CodiceFiscale(BSTR* CodiceFiscale, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_CodiceFiscale(InText(CodiceFiscale));
  });
}

HRESULT ComCorvixCtl::App_AperturaCassetto(short* IdCassetto, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_AperturaCassetto(In(IdCassetto));
  });
}

HRESULT ComCorvixCtl::Preset_Write_Data(LONG* Id, BSTR* Valore, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.Preset_Write_Data(In(Id), InText(Valore));
  });
}

HRESULT ComCorvixCtl::Preset_Read_Data(LONG* Id, BSTR* Valore, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    TextArg Valore_arg(Valore);
    out = core_.Preset_Read_Data(In(Id), Valore_arg.text());
    Valore_arg.Commit();
  });
}

HRESULT ComCorvixCtl::Preset_Check_Data(LONG* Id, BSTR* Valore, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.Preset_Check_Data(In(Id), InText(Valore));
  });
}

HRESULT ComCorvixCtl::App_GetStatus(BSTR* Info_A, BSTR* Info_B, BSTR* Info_C, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    TextArg Info_A_arg(Info_A);
    TextArg Info_B_arg(Info_B);
    TextArg Info_C_arg(Info_C);
    out = core_.App_GetStatus(Info_A_arg.text(), Info_B_arg.text(), Info_C_arg.text());
    Info_A_arg.Commit();
    Info_B_arg.Commit();
    Info_C_arg.Commit();
  });
}

HRESULT ComCorvixCtl::App_CleanRapporto(LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_CleanRapporto();
  });
}

HRESULT ComCorvixCtl::App_RestartAnomaliaCarta(LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_RestartAnomaliaCarta();
  });
}

HRESULT ComCorvixCtl::App_ScontrinoMultiplo(BSTR* OnOff, BSTR* Info, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_ScontrinoMultiplo(InText(OnOff), InText(Info));
  });
}

HRESULT ComCorvixCtl::App_ConfermaWriteDescrPerAmbulante(BSTR* Info, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_ConfermaWriteDescrPerAmbulante(InText(Info));
  });
}

HRESULT ComCorvixCtl::Preset_Tipo_Tastiera(short* IdTastiera, BSTR* Info, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.Preset_Tipo_Tastiera(In(IdTastiera), InText(Info));
  });
}

HRESULT ComCorvixCtl::App_Operatore(short* IdOperatore, BSTR* Pwd, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_Operatore(In(IdOperatore), InText(Pwd));
  });
}

HRESULT ComCorvixCtl::App_PagamentoContoCliente(short* TipoPagamento, short* Numero, BSTR* Descrittore, BSTR* Importo, short* IdContoCliente, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_PagamentoContoCliente(In(TipoPagamento), In(Numero), InText(Descrittore), InText(Importo), In(IdContoCliente));
  });
}

HRESULT ComCorvixCtl::App_AnnulloPagamentoContoCliente(short* TipoPagamento, short* Numero, BSTR* Descrittore, BSTR* Importo, short* IdContoCliente, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_AnnulloPagamentoContoCliente(In(TipoPagamento), In(Numero), InText(Descrittore), InText(Importo), In(IdContoCliente));
  });
}

HRESULT ComCorvixCtl::App_StatoEsecuzioneLastCmd(BSTR* Param, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    TextArg Param_arg(Param);
    out = core_.App_StatoEsecuzioneLastCmd(Param_arg.text());
    Param_arg.Commit();
  });
}

HRESULT ComCorvixCtl::App_AperturaScontrinoA(short* TipoOperazione, BSTR* NumeroDocumento, BSTR* DataDocumento, BSTR* DescrizioneDocumento, BSTR* Nome, BSTR* Indirizzo, BSTR* CAP, BSTR* CFPIDestinatario, BSTR* CFPICointestatario, BSTR* InfoA, BSTR* InfoB, BSTR* InfoC, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_AperturaScontrinoA(In(TipoOperazione), InText(NumeroDocumento), InText(DataDocumento), InText(DescrizioneDocumento), InText(Nome), InText(Indirizzo), InText(CAP), InText(CFPIDestinatario), InText(CFPICointestatario), InText(InfoA), InText(InfoB), InText(InfoC));
  });
}

HRESULT ComCorvixCtl::App_VenditaA(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, BSTR* TipoRAEE, BSTR* ValoreRAEE, BSTR* InfoA, BSTR* InfoB, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_VenditaA(InText(TipoOperazione), InText(TipoBarCode), InText(Numero), InText(Listino), InText(TipoDiVendita), InText(Descrittore), InText(Importo), InText(Quantita_1), InText(Quantita_2), InText(Quantita_3), InText(Quantita_4), InText(QuantitaTrattata), InText(QuantitaVenduta), InText(TipoRAEE), InText(ValoreRAEE), InText(InfoA), InText(InfoB));
  });
}

HRESULT ComCorvixCtl::App_CambioMerceA(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, BSTR* TipoRAEE, BSTR* ValoreRAEE, BSTR* InfoA, BSTR* InfoB, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_CambioMerceA(InText(TipoOperazione), InText(TipoBarCode), InText(Numero), InText(Listino), InText(TipoDiVendita), InText(Descrittore), InText(Importo), InText(Quantita_1), InText(Quantita_2), InText(Quantita_3), InText(Quantita_4), InText(QuantitaTrattata), InText(QuantitaVenduta), InText(TipoRAEE), InText(ValoreRAEE), InText(InfoA), InText(InfoB));
  });
}

HRESULT ComCorvixCtl::App_AnnulloVenditaA(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, BSTR* TipoRAEE, BSTR* ValoreRAEE, BSTR* InfoA, BSTR* InfoB, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_AnnulloVenditaA(InText(TipoOperazione), InText(TipoBarCode), InText(Numero), InText(Listino), InText(TipoDiVendita), InText(Descrittore), InText(Importo), InText(Quantita_1), InText(Quantita_2), InText(Quantita_3), InText(Quantita_4), InText(QuantitaTrattata), InText(QuantitaVenduta), InText(TipoRAEE), InText(ValoreRAEE), InText(InfoA), InText(InfoB));
  });
}

HRESULT ComCorvixCtl::App_AnnulloCambioMerceA(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, BSTR* TipoRAEE, BSTR* ValoreRAEE, BSTR* InfoA, BSTR* InfoB, LONG* result) {
  return Run([&] {
    auto& out = Retval(result);
    out = core_.App_AnnulloCambioMerceA(InText(TipoOperazione), InText(TipoBarCode), InText(Numero), InText(Listino), InText(TipoDiVendita), InText(Descrittore), InText(Importo), InText(Quantita_1), InText(Quantita_2), InText(Quantita_3), InText(Quantita_4), InText(QuantitaTrattata), InText(QuantitaVenduta), InText(TipoRAEE), InText(ValoreRAEE), InText(InfoA), InText(InfoB));
  });
}

// ---- Events and property changes ------------------------------------------------------------

void ComCorvixCtl::AppData(bool& binMode, std::string& inData) {
  if (events_.empty()) return;
  AddRef();  // a handler may release the control
  VARIANT_BOOL mode = ToVariantBool(binMode);
  BSTR data = nullptr;
  try {
    data = ToBstr(inData);
  } catch (const std::bad_alloc&) {
    Release();
    return;  // an event that cannot be built is lost, as a full queue loses one
  }
  events_.ForEachSink([&](IUnknown* sink) {
    VARIANT mode_arg;
    V_VT(&mode_arg) = VT_BYREF | VT_BOOL;
    V_BOOLREF(&mode_arg) = &mode;
    VARIANT data_arg;
    V_VT(&data_arg) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&data_arg) = &data;
    InvokeSink(sink, 1, {mode_arg, data_arg});
  });
  SysFreeString(data);
  Release();
}

void ComCorvixCtl::PropertyChanged(const std::string& name) {
  dirty_ = true;
  DISPID id = DISPID_UNKNOWN;
  for (const control::DispatchMember& member : control::kCorvixCtlDispatch) {
    if (member.name == name) id = member.id;
  }
  property_changes_.ForEachSink([&](IUnknown* sink) { static_cast<IPropertyNotifySink*>(sink)->OnChanged(id); });
}

HRESULT ComCorvixCtl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points != nullptr) *points = nullptr;
  return E_NOTIMPL;
}

HRESULT ComCorvixCtl::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  ConnectionPoint* found = nullptr;
  if (IsEqualIID(riid, events_.iid())) found = &events_;
  if (IsEqualIID(riid, property_changes_.iid())) found = &property_changes_;
  if (found == nullptr) return CONNECT_E_NOCONNECTION;
  found->AddRef();
  *point = found;
  return S_OK;
}

HRESULT ComCorvixCtl::GetClassInfo(ITypeInfo** info) { return ServerTypeInfo(CLSID_CorvixCtl, info); }

HRESULT ComCorvixCtl::GetGUID(DWORD kind, GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = DIID___CorvixCtl;
  return S_OK;
}

// ---- Container ------------------------------------------------------------------------------

HRESULT ComCorvixCtl::SetClientSite(IOleClientSite* site) {
  if (site != nullptr) site->AddRef();
  if (site_ != nullptr) site_->Release();
  site_ = site;
  return S_OK;
}

HRESULT ComCorvixCtl::GetClientSite(IOleClientSite** site) {
  if (site == nullptr) return E_POINTER;
  if (site_ != nullptr) site_->AddRef();
  *site = site_;
  return S_OK;
}

HRESULT ComCorvixCtl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT ComCorvixCtl::Close(DWORD) {
  core_.Terminate();
  return S_OK;
}

HRESULT ComCorvixCtl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT ComCorvixCtl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker != nullptr) *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT ComCorvixCtl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT ComCorvixCtl::GetClipboardData(DWORD, IDataObject** data) {
  if (data != nullptr) *data = nullptr;
  return E_NOTIMPL;
}

// Nothing to show: the standard verbs succeed and do nothing.
HRESULT ComCorvixCtl::DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) {
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_OPEN:
    case OLEIVERB_HIDE:
    case OLEIVERB_UIACTIVATE:
    case OLEIVERB_INPLACEACTIVATE:
      return S_OK;
    default:
      return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
  }
}

HRESULT ComCorvixCtl::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs != nullptr) *verbs = nullptr;
  return OLEOBJ_E_NOVERBS;
}

HRESULT ComCorvixCtl::Update() { return S_OK; }

HRESULT ComCorvixCtl::IsUpToDate() { return S_OK; }

HRESULT ComCorvixCtl::GetUserClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = CLSID_CorvixCtl;
  return S_OK;
}

HRESULT ComCorvixCtl::GetUserType(DWORD, LPOLESTR* type) {
  if (type != nullptr) *type = nullptr;
  return OLE_S_USEREG;
}

HRESULT ComCorvixCtl::SetExtent(DWORD aspect, SIZEL* size) {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  core_.Resize({HimetricToTwips(size->cx), HimetricToTwips(size->cy)});
  return S_OK;
}

HRESULT ComCorvixCtl::GetExtent(DWORD aspect, SIZEL* size) {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  const control::SizeTwips twips = core_.size();
  size->cx = TwipsToHimetric(twips.width);
  size->cy = TwipsToHimetric(twips.height);
  return S_OK;
}

HRESULT ComCorvixCtl::Advise(IAdviseSink* sink, DWORD* connection) {
  if (advise_holder_ == nullptr) {
    HRESULT hr = CreateOleAdviseHolder(&advise_holder_);
    if (FAILED(hr)) return hr;
  }
  return advise_holder_->Advise(sink, connection);
}

HRESULT ComCorvixCtl::Unadvise(DWORD connection) {
  return advise_holder_ == nullptr ? OLE_E_NOCONNECTION : advise_holder_->Unadvise(connection);
}

HRESULT ComCorvixCtl::EnumAdvise(IEnumSTATDATA** advise) {
  if (advise == nullptr) return E_POINTER;
  *advise = nullptr;
  return advise_holder_ == nullptr ? S_OK : advise_holder_->EnumAdvise(advise);
}

HRESULT ComCorvixCtl::GetMiscStatus(DWORD, DWORD* status) {
  if (status == nullptr) return E_POINTER;
  *status = kMiscStatus;
  return S_OK;
}

HRESULT ComCorvixCtl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

HRESULT ComCorvixCtl::GetControlInfo(CONTROLINFO* info) {
  if (info == nullptr) return E_POINTER;
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

HRESULT ComCorvixCtl::OnMnemonic(MSG*) { return E_NOTIMPL; }

HRESULT ComCorvixCtl::OnAmbientPropertyChange(DISPID) { return S_OK; }

HRESULT ComCorvixCtl::FreezeEvents(BOOL) { return S_OK; }

// ---- Saved properties -----------------------------------------------------------------------

HRESULT ComCorvixCtl::GetClassID(CLSID* clsid) { return GetUserClassID(clsid); }

// A new control starts from the defaults it was created with.
HRESULT ComCorvixCtl::InitNew() { return S_OK; }

HRESULT ComCorvixCtl::Load(IPropertyBag* bag, IErrorLog* log) {
  if (bag == nullptr) return E_POINTER;
  return Run([&] {
    ComPropertyBag adapter(bag, log, false);
    core_.ReadProperties(adapter);
    dirty_ = false;
  });
}

HRESULT ComCorvixCtl::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) {
  if (bag == nullptr) return E_POINTER;
  return Run([&] {
    ComPropertyBag adapter(bag, nullptr, save_all != FALSE);
    core_.WriteProperties(adapter);
    if (clear_dirty) dirty_ = false;
  });
}

HRESULT ComCorvixCtl::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT ComCorvixCtl::Load(LPSTREAM stream) {
  if (stream == nullptr) return E_POINTER;
  return Run([&] {
    control::MemoryPropertyBag saved;
    LoadFromStream(stream, saved);
    core_.ReadProperties(saved);
    dirty_ = false;
  });
}

HRESULT ComCorvixCtl::Save(LPSTREAM stream, BOOL clear_dirty) {
  if (stream == nullptr) return E_POINTER;
  return Run([&] {
    control::MemoryPropertyBag saved;
    core_.WriteProperties(saved);
    SaveToStream(saved, stream);
    if (clear_dirty) dirty_ = false;
  });
}

HRESULT ComCorvixCtl::GetSizeMax(ULARGE_INTEGER* size) {
  if (size == nullptr) return E_POINTER;
  return Run([&] {
    control::MemoryPropertyBag saved;
    core_.WriteProperties(saved);
    size->QuadPart = StreamSize(saved);
  });
}

}  // namespace zuv::com
