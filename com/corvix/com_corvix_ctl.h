#pragma once
// Corvix.CorvixCtl: the COM face of zuv::control::CorvixCtl as an ActiveX control: the dual
// interface _CorvixCtl (every member of the control's dispatch table), the event interface
// __CorvixCtl through a connection point, property-change notification (IPropertyNotifySink),
// saved properties in a property bag or a stream, and the few container interfaces a control
// that is invisible at run time needs (IOleObject, IOleControl, IProvideClassInfo2).
//
// The control lives on the thread that created it, whose message loop runs its timer and its
// waits. It keeps itself alive while one of its methods runs, since a host may release it from
// an event handler during a wait.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include "com/toolkit/connection_point.h"
#include "com/toolkit/object.h"
#include "control/corvix_ctl.h"
#include "corvix_idl.h"

namespace zuv::com {

class ComCorvixCtl final : public DispatchObject<_CorvixCtl>,
                           public IConnectionPointContainer,
                           public IProvideClassInfo2,
                           public IOleObject,
                           public IOleControl,
                           public IPersistPropertyBag,
                           public IPersistStreamInit,
                           private control::CorvixEvents,
                           private control::ControlSite {
 public:
  static constexpr const wchar_t* kProgId = L"Corvix.CorvixCtl";
  // Drawn by no one: invisible at run time, sized but never activated in place.
  static constexpr DWORD kMiscStatus = OLEMISC_INVISIBLEATRUNTIME | OLEMISC_SETCLIENTSITEFIRST |
                                       OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
                                       OLEMISC_RECOMPOSEONRESIZE;

  ComCorvixCtl();
  ~ComCorvixCtl() override;

  // One IUnknown for every interface.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // _CorvixCtl
  HRESULT STDMETHODCALLTYPE DevOpen(IDispatch** Device, LONG* result) override;
  HRESULT STDMETHODCALLTYPE DevClose() override;
  HRESULT STDMETHODCALLTYPE Notify(BSTR* Frame, short* Addr, short* ErrCode) override;
  HRESULT STDMETHODCALLTYPE AsyncNotify(BSTR* Frame, short* ErrCode) override;
  HRESULT STDMETHODCALLTYPE AppOutput(VARIANT_BOOL binMode, BSTR* outData, LONG* result) override;
  HRESULT STDMETHODCALLTYPE GetStatus(VARIANT* ExtCode, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Check_Flags(LONG* Id, BSTR* Valore, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Read_Flags(LONG* Id, BSTR* Valore, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Write_Flags(LONG* Id, BSTR* Valore, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Check_Descrittori(LONG* Id, BSTR* Valore, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Read_Descrittori(LONG* Id, BSTR* Valore, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Write_Descrittori(LONG* Id, BSTR* Valore, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Check_Totalizzatori(LONG* Id, BSTR* NumDecimali, BSTR* NumDigit, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Write_Totalizzatori(LONG* Id, BSTR* Ammontare, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Read_Totalizzatori(LONG* Id, BSTR* Ammontare, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Check_ValoriNumerici(LONG* Id, BSTR* Minimo, BSTR* Massimo, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Read_ValoriNumerici(LONG* Id, BSTR* Valore, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Write_ValoriNumerici(LONG* Id, BSTR* Valore, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Check_Tastiera(short* Pagina, short* PosizioneKeyIniziale, short* NumeroTastiDaLeggere, BSTR* Info, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Read_Tastiera(short* Pagina, short* PosizioneKeyIniziale, short* NumeroTastiDaLeggere, BSTR* Info, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Write_Tastiera(short* Pagina, short* PosizioneKeyIniziale, short* NumeroTastiDaScrivere, BSTR* Info, LONG* result) override;
  HRESULT STDMETHODCALLTYPE StampaRapporti(BSTR* TipoRapporto, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_AperturaScontrino(short* TipoOperazione, BSTR* NumeroDocumento, BSTR* DataDocumento, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_Vendita(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_Pagamento(short* TipoPagamento, short* Numero, BSTR* Descrittore, BSTR* Importo, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_AnnulloVendita(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_AnnulloCambioMerce(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_CambioMerce(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_AnnulloPagamento(short* TipoPagamento, short* Numero, BSTR* Descrittore, BSTR* Importo, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_AnnulloScontoMaggiorazione(short* TipoPagamento, short* Numero, BSTR* Descrittore, BSTR* Importo, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_ScontoMaggiorazione(short* TipoPagamento, short* Numero, BSTR* Descrittore, BSTR* Importo, LONG* result) override;
  HRESULT STDMETHODCALLTYPE StampaRapportoZ(BSTR* TipoRapporto, LONG* result) override;
  HRESULT STDMETHODCALLTYPE StampaRapportoX(BSTR* TipoRapporto, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_Correzione(short* Tipo, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_SubTotale(LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_CodiceFiscale(BSTR* CodiceFiscale, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_AperturaCassetto(short* IdCassetto, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Write_Data(LONG* Id, BSTR* Valore, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Read_Data(LONG* Id, BSTR* Valore, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Check_Data(LONG* Id, BSTR* Valore, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_GetStatus(BSTR* Info_A, BSTR* Info_B, BSTR* Info_C, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_CleanRapporto(LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_RestartAnomaliaCarta(LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_ScontrinoMultiplo(BSTR* OnOff, BSTR* Info, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_ConfermaWriteDescrPerAmbulante(BSTR* Info, LONG* result) override;
  HRESULT STDMETHODCALLTYPE Preset_Tipo_Tastiera(short* IdTastiera, BSTR* Info, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_Operatore(short* IdOperatore, BSTR* Pwd, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_PagamentoContoCliente(short* TipoPagamento, short* Numero, BSTR* Descrittore, BSTR* Importo, short* IdContoCliente, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_AnnulloPagamentoContoCliente(short* TipoPagamento, short* Numero, BSTR* Descrittore, BSTR* Importo, short* IdContoCliente, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_StatoEsecuzioneLastCmd(BSTR* Param, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_AperturaScontrinoA(short* TipoOperazione, BSTR* NumeroDocumento, BSTR* DataDocumento, BSTR* DescrizioneDocumento, BSTR* Nome, BSTR* Indirizzo, BSTR* CAP, BSTR* CFPIDestinatario, BSTR* CFPICointestatario, BSTR* InfoA, BSTR* InfoB, BSTR* InfoC, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_VenditaA(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, BSTR* TipoRAEE, BSTR* ValoreRAEE, BSTR* InfoA, BSTR* InfoB, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_CambioMerceA(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, BSTR* TipoRAEE, BSTR* ValoreRAEE, BSTR* InfoA, BSTR* InfoB, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_AnnulloVenditaA(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, BSTR* TipoRAEE, BSTR* ValoreRAEE, BSTR* InfoA, BSTR* InfoB, LONG* result) override;
  HRESULT STDMETHODCALLTYPE App_AnnulloCambioMerceA(BSTR* TipoOperazione, BSTR* TipoBarCode, BSTR* Numero, BSTR* Listino, BSTR* TipoDiVendita, BSTR* Descrittore, BSTR* Importo, BSTR* Quantita_1, BSTR* Quantita_2, BSTR* Quantita_3, BSTR* Quantita_4, BSTR* QuantitaTrattata, BSTR* QuantitaVenduta, BSTR* TipoRAEE, BSTR* ValoreRAEE, BSTR* InfoA, BSTR* InfoB, LONG* result) override;
  HRESULT STDMETHODCALLTYPE get_TimeOut(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_TimeOut(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_BinaryMode(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_ECRModel(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_CallMethod(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_CallMethod(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_AppVersion(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AppVersion(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_OcxVersione(VARIANT* value) override;

  // IConnectionPointContainer: the events (__CorvixCtl) and IPropertyNotifySink.
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  // IProvideClassInfo2
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
  // Termination: ends a wait in progress and drops the device object (see CorvixCtl::Terminate).
  HRESULT STDMETHODCALLTYPE Close(DWORD save_option) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent,
                                   LPCRECT rect) override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT STDMETHODCALLTYPE Update() override;
  HRESULT STDMETHODCALLTYPE IsUpToDate() override;
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* type) override;
  // Whatever extent is asked for, the control keeps 285 by 285 twips.
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advise) override;
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* palette) override;

  // IOleControl
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) override;
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* msg) override;
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID id) override;
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL freeze) override;

  // IPersist, IPersistPropertyBag and IPersistStreamInit: "AppVersion", "ECRModel",
  // "BinaryMode" and "TimeOut".
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE InitNew() override;
  HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT STDMETHODCALLTYPE Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) override;
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM stream, BOOL clear_dirty) override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;

 protected:
  void* QueryOtherInterface(REFIID riid) override;

 private:
  // Runs a method body with the control held alive.
  template <class Body>
  HRESULT Run(Body&& body) {
    AddRef();
    HRESULT hr = Call(body);
    Release();
    return hr;
  }

  // control::CorvixEvents: raises AppData on every advised sink.
  void AppData(bool& binMode, std::string& inData) override;
  // control::ControlSite: tells the property-change sinks and marks the control dirty.
  void PropertyChanged(const std::string& name) override;

  control::CorvixCtl core_;
  ConnectionPoint events_;
  ConnectionPoint property_changes_;
  IOleClientSite* site_ = nullptr;
  IOleAdviseHolder* advise_holder_ = nullptr;
  bool dirty_ = false;
};

}  // namespace zuv::com
