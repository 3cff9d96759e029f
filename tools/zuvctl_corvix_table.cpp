/*
 * Builds zuvctl's table of CorvixCtl operations and the session object that the table calls into.
 * Each Add...Entries function fills one multimap keyed by the member its entries call. CorvixTable
 * then walks the control's dispatch list and moves each member's entries into the table in that
 * order; it refuses a member with no entry and an entry with no member. CorvixSession owns the
 * CorvixCtl, opens the host window's device port before binding the control to it, and remembers
 * whether it is bound so that its destructor can close it.
 */
#include "tools/zuvctl_corvix_table.h"

#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/com_error.h"
#include "control/corvix_members.h"
#include "driver/device/comm_control.h"
#include "driver/device/connection.h"
#include "driver/device/thread_context.h"

namespace zuv::tools {

using control::CorvixCtl;
using control::PresetCommands;
using control::ReportCommands;
using control::SalesCommands;

namespace {

// Reading entries and methods are named Corvix.<member>, while writing entries for properties use
// Corvix.Let.<member>, such as Corvix.Let.TimeOut.
constexpr const char* kPrefix = "Corvix.";
constexpr const char* kLetPrefix = "Corvix.Let.";

// An entry with hand-made parameters, for members Bind cannot take as they are (properties,
// the session's own DevOpen and DevClose, optional outputs).
Operation Custom(std::string name, std::vector<Param> params, std::optional<ValueType> result,
                 std::function<std::optional<Value>(std::vector<Value>&)> invoke) {
  // invoke gets the argument vector by non-const reference, so an entry can write output arguments
  // into it; an empty optional means no result.
  Operation op;
  op.name = std::move(name);
  op.params = std::move(params);
  op.result = result;
  op.invoke = std::move(invoke);
  return op;
}

// Parameter names, in order, shared by the four plain sale entries.
const std::vector<std::string> kSaleParams = {
    "TipoOperazione", "TipoBarCode", "Numero",     "Listino",    "TipoDiVendita",    "Descrittore",    "Importo",
    "Quantita_1",     "Quantita_2",  "Quantita_3", "Quantita_4", "QuantitaTrattata", "QuantitaVenduta"};

// The 13 plain names followed by four more, 17 in all, for the A forms of the sale entries.
std::vector<std::string> SaleParamsA() {
  std::vector<std::string> p = kSaleParams;
  for (const char* extra : {"TipoRAEE", "ValoreRAEE", "InfoA", "InfoB"}) p.push_back(extra);
  return p;
}

// Entries keyed by the member they call (a property has a reading and a writing entry).
using Entries = std::multimap<std::string, Operation>;

// The command channel: opening and closing through the session, notifications, output.
void AddCommandChannelEntries(Entries& e, CorvixSession& session) {
  // Every lambda below keeps references to session or its control, so the session must outlive any
  // table built from these entries.
  CorvixCtl& c = session.ctl();
  const std::string P = kPrefix;
  using VT = ValueType;
  // A multimap's emplace keeps the entries of one key in insertion order, so a property's reading
  // entry stays ahead of its writing entry.
  auto add = [&e](const std::string& member, Operation op) { e.emplace(member, std::move(op)); };
  // DevOpen and DevClose go through the session rather than the control, so the port is opened
  // first and the bound state is kept. The argument is read as std::int16_t, the type declared as
  // kInteger.
  add("DevOpen", Custom(P + "DevOpen", {{"ComPort", VT::kInteger}}, VT::kLong, [&session](std::vector<Value>& a) {
        return std::optional<Value>(session.DevOpen(std::get<std::int16_t>(a[0])));
      }));
  add("DevClose", Custom(P + "DevClose", {}, std::nullopt, [&session](std::vector<Value>&) {
        session.DevClose();
        return std::optional<Value>();
      }));
  add("Notify", Bind(c, P + "Notify", &CorvixCtl::Notify, {"Frame", "Addr", "ErrCode"}));
  add("AsyncNotify", Bind(c, P + "AsyncNotify", &CorvixCtl::AsyncNotify, {"Frame", "ErrCode"}));
  add("AppOutput", Bind(c, P + "AppOutput", &CorvixCtl::AppOutput, {"binMode", "outData"}));
  // CallMethod, like TimeOut below, has two entries under one key. The reading entry takes no
  // parameters and returns a long; the writing entry, Corvix.Let.<member>, takes value.
  add("CallMethod", Custom(P + "CallMethod", {}, VT::kLong,
                           [&c](std::vector<Value>&) { return std::optional<Value>(c.CallMethod()); }));
  add("CallMethod", Bind(c, kLetPrefix + std::string("CallMethod"), &CorvixCtl::SetCallMethod, {"value"}));
  add("TimeOut",
      Custom(P + "TimeOut", {}, VT::kLong, [&c](std::vector<Value>&) { return std::optional<Value>(c.TimeOut()); }));
  add("TimeOut", Bind(c, kLetPrefix + std::string("TimeOut"), &CorvixCtl::SetTimeOut, {"value"}));
}

// Reports and status.
void AddReportEntries(Entries& e, CorvixSession& session) {
  ReportCommands& r = session.ctl();
  const std::string P = kPrefix;
  using VT = ValueType;
  auto add = [&e](const std::string& member, Operation op) { e.emplace(member, std::move(op)); };
  add("App_CleanRapporto", Bind(r, P + "App_CleanRapporto", &ReportCommands::App_CleanRapporto));
  add("StampaRapportoZ", Bind(r, P + "StampaRapportoZ", &ReportCommands::StampaRapportoZ, {"TipoRapporto"}));
  add("StampaRapportoX", Bind(r, P + "StampaRapportoX", &ReportCommands::StampaRapportoX, {"TipoRapporto"}));
  add("StampaRapporti", Bind(r, P + "StampaRapporti", &ReportCommands::StampaRapporti, {"TipoRapporto"}));
  add("App_GetStatus", Bind(r, P + "App_GetStatus", &ReportCommands::App_GetStatus, {"Info_A", "Info_B", "Info_C"}));
  // ExtCode is an output: GetStatus writes through a pointer into the string held in a[0], so the
  // value is still in the argument vector after the call.
  add("GetStatus", Custom(P + "GetStatus", {{"ExtCode", VT::kString, Direction::kOut}}, VT::kLong,
                          [&r](std::vector<Value>& a) {
                            return std::optional<Value>(r.GetStatus(&std::get<std::string>(a[0])));
                          }));
  add("App_StatoEsecuzioneLastCmd",
      Bind(r, P + "App_StatoEsecuzioneLastCmd", &ReportCommands::App_StatoEsecuzioneLastCmd, {"Param"}));
  add("OcxVersione", Custom(P + "OcxVersione", {}, VT::kString,
                            [&r](std::vector<Value>&) { return std::optional<Value>(r.OcxVersione()); }));
}

// Descriptive properties.
void AddDescriptiveEntries(Entries& e, CorvixSession& session) {
  CorvixCtl& c = session.ctl();
  const std::string P = kPrefix;
  using VT = ValueType;
  auto add = [&e](const std::string& member, Operation op) { e.emplace(member, std::move(op)); };
  // AppVersion has a reading and a writing entry, while ECRModel and BinaryMode get only a reading
  // entry here.
  add("AppVersion", Custom(P + "AppVersion", {}, VT::kString,
                           [&c](std::vector<Value>&) { return std::optional<Value>(c.AppVersion()); }));
  add("AppVersion", Bind(c, kLetPrefix + std::string("AppVersion"), &CorvixCtl::SetAppVersion, {"value"}));
  add("ECRModel", Custom(P + "ECRModel", {}, VT::kString,
                         [&c](std::vector<Value>&) { return std::optional<Value>(c.ECRModel()); }));
  add("BinaryMode", Custom(P + "BinaryMode", {}, VT::kBoolean,
                           [&c](std::vector<Value>&) { return std::optional<Value>(c.BinaryMode()); }));
}

// Sales and payments.
void AddSalesEntries(Entries& e, CorvixSession& session) {
  SalesCommands& s = session.ctl();
  const std::string P = kPrefix;
  auto add = [&e](const std::string& member, Operation op) { e.emplace(member, std::move(op)); };
  // The four plain forms share kSaleParams; each A form below gets its own copy from SaleParamsA.
  add("App_Vendita", Bind(s, P + "App_Vendita", &SalesCommands::App_Vendita, kSaleParams));
  add("App_AnnulloVendita", Bind(s, P + "App_AnnulloVendita", &SalesCommands::App_AnnulloVendita, kSaleParams));
  add("App_CambioMerce", Bind(s, P + "App_CambioMerce", &SalesCommands::App_CambioMerce, kSaleParams));
  add("App_AnnulloCambioMerce",
      Bind(s, P + "App_AnnulloCambioMerce", &SalesCommands::App_AnnulloCambioMerce, kSaleParams));
  add("App_VenditaA", Bind(s, P + "App_VenditaA", &SalesCommands::App_VenditaA, SaleParamsA()));
  add("App_AnnulloVenditaA", Bind(s, P + "App_AnnulloVenditaA", &SalesCommands::App_AnnulloVenditaA, SaleParamsA()));
  add("App_CambioMerceA", Bind(s, P + "App_CambioMerceA", &SalesCommands::App_CambioMerceA, SaleParamsA()));
  add("App_AnnulloCambioMerceA",
      Bind(s, P + "App_AnnulloCambioMerceA", &SalesCommands::App_AnnulloCambioMerceA, SaleParamsA()));
  add("App_AperturaScontrino", Bind(s, P + "App_AperturaScontrino", &SalesCommands::App_AperturaScontrino,
                                    {"TipoOperazione", "NumeroDocumento", "DataDocumento"}));
  add("App_AperturaScontrinoA",
      Bind(s, P + "App_AperturaScontrinoA", &SalesCommands::App_AperturaScontrinoA,
           {"TipoOperazione", "NumeroDocumento", "DataDocumento", "DescrizioneDocumento", "Nome", "Indirizzo", "CAP",
            "CFPIDestinatario", "CFPICointestatario", "InfoA", "InfoB", "InfoC"}));
  // account is payment with IdContoCliente added, for the ContoCliente variants.
  const std::vector<std::string> payment = {"TipoPagamento", "Numero", "Descrittore", "Importo"};
  const std::vector<std::string> account = {"TipoPagamento", "Numero", "Descrittore", "Importo", "IdContoCliente"};
  add("App_ScontoMaggiorazione",
      Bind(s, P + "App_ScontoMaggiorazione", &SalesCommands::App_ScontoMaggiorazione, payment));
  add("App_AnnulloScontoMaggiorazione",
      Bind(s, P + "App_AnnulloScontoMaggiorazione", &SalesCommands::App_AnnulloScontoMaggiorazione, payment));
  add("App_Correzione", Bind(s, P + "App_Correzione", &SalesCommands::App_Correzione, {"Tipo"}));
  add("App_SubTotale", Bind(s, P + "App_SubTotale", &SalesCommands::App_SubTotale));
  add("App_AperturaCassetto", Bind(s, P + "App_AperturaCassetto", &SalesCommands::App_AperturaCassetto, {"IdCassetto"}));
  add("App_Pagamento", Bind(s, P + "App_Pagamento", &SalesCommands::App_Pagamento, payment));
  add("App_PagamentoContoCliente",
      Bind(s, P + "App_PagamentoContoCliente", &SalesCommands::App_PagamentoContoCliente, account));
  add("App_AnnulloPagamento", Bind(s, P + "App_AnnulloPagamento", &SalesCommands::App_AnnulloPagamento, payment));
  add("App_AnnulloPagamentoContoCliente",
      Bind(s, P + "App_AnnulloPagamentoContoCliente", &SalesCommands::App_AnnulloPagamentoContoCliente, account));
  add("App_CodiceFiscale", Bind(s, P + "App_CodiceFiscale", &SalesCommands::App_CodiceFiscale, {"CodiceFiscale"}));
  add("App_ScontrinoMultiplo",
      Bind(s, P + "App_ScontrinoMultiplo", &SalesCommands::App_ScontrinoMultiplo, {"OnOff", "Info"}));
  add("App_Operatore", Bind(s, P + "App_Operatore", &SalesCommands::App_Operatore, {"IdOperatore", "Pwd"}));
  add("App_RestartAnomaliaCarta", Bind(s, P + "App_RestartAnomaliaCarta", &SalesCommands::App_RestartAnomaliaCarta));
}

// Presets and keyboard layout.
void AddPresetEntries(Entries& e, CorvixSession& session) {
  PresetCommands& p = session.ctl();
  const std::string P = kPrefix;
  auto add = [&e](const std::string& member, Operation op) { e.emplace(member, std::move(op)); };
  add("Preset_Write_Flags", Bind(p, P + "Preset_Write_Flags", &PresetCommands::Preset_Write_Flags, {"Id", "Valore"}));
  add("Preset_Read_Flags", Bind(p, P + "Preset_Read_Flags", &PresetCommands::Preset_Read_Flags, {"Id", "Valore"}));
  add("Preset_Check_Flags", Bind(p, P + "Preset_Check_Flags", &PresetCommands::Preset_Check_Flags, {"Id", "Valore"}));
  add("Preset_Write_ValoriNumerici", Bind(p, P + "Preset_Write_ValoriNumerici",
                                          &PresetCommands::Preset_Write_ValoriNumerici, {"Id", "Valore"}));
  add("Preset_Read_ValoriNumerici", Bind(p, P + "Preset_Read_ValoriNumerici",
                                         &PresetCommands::Preset_Read_ValoriNumerici, {"Id", "Valore"}));
  add("Preset_Check_ValoriNumerici", Bind(p, P + "Preset_Check_ValoriNumerici",
                                          &PresetCommands::Preset_Check_ValoriNumerici, {"Id", "Minimo", "Massimo"}));
  add("Preset_Write_Totalizzatori", Bind(p, P + "Preset_Write_Totalizzatori",
                                         &PresetCommands::Preset_Write_Totalizzatori, {"Id", "Ammontare"}));
  add("Preset_Read_Totalizzatori", Bind(p, P + "Preset_Read_Totalizzatori",
                                        &PresetCommands::Preset_Read_Totalizzatori, {"Id", "Ammontare"}));
  add("Preset_Check_Totalizzatori",
      Bind(p, P + "Preset_Check_Totalizzatori", &PresetCommands::Preset_Check_Totalizzatori,
           {"Id", "NumDecimali", "NumDigit"}));
  add("Preset_Write_Descrittori",
      Bind(p, P + "Preset_Write_Descrittori", &PresetCommands::Preset_Write_Descrittori, {"Id", "Valore"}));
  add("Preset_Read_Descrittori",
      Bind(p, P + "Preset_Read_Descrittori", &PresetCommands::Preset_Read_Descrittori, {"Id", "Valore"}));
  add("Preset_Check_Descrittori",
      Bind(p, P + "Preset_Check_Descrittori", &PresetCommands::Preset_Check_Descrittori, {"Id", "Valore"}));
  add("Preset_Write_Data", Bind(p, P + "Preset_Write_Data", &PresetCommands::Preset_Write_Data, {"Id", "Valore"}));
  add("Preset_Read_Data", Bind(p, P + "Preset_Read_Data", &PresetCommands::Preset_Read_Data, {"Id", "Valore"}));
  add("Preset_Check_Data", Bind(p, P + "Preset_Check_Data", &PresetCommands::Preset_Check_Data, {"Id", "Valore"}));
  add("App_ConfermaWriteDescrPerAmbulante", Bind(p, P + "App_ConfermaWriteDescrPerAmbulante",
                                                 &PresetCommands::App_ConfermaWriteDescrPerAmbulante, {"Info"}));
  // The two lists differ only in their third name, and Check_Tastiera takes the reading list.
  const std::vector<std::string> keys_write = {"Pagina", "PosizioneKeyIniziale", "NumeroTastiDaScrivere", "Info"};
  const std::vector<std::string> keys_read = {"Pagina", "PosizioneKeyIniziale", "NumeroTastiDaLeggere", "Info"};
  add("Preset_Write_Tastiera",
      Bind(p, P + "Preset_Write_Tastiera", &PresetCommands::Preset_Write_Tastiera, keys_write));
  add("Preset_Read_Tastiera", Bind(p, P + "Preset_Read_Tastiera", &PresetCommands::Preset_Read_Tastiera, keys_read));
  add("Preset_Check_Tastiera",
      Bind(p, P + "Preset_Check_Tastiera", &PresetCommands::Preset_Check_Tastiera, keys_read));
  add("Preset_Tipo_Tastiera",
      Bind(p, P + "Preset_Tipo_Tastiera", &PresetCommands::Preset_Tipo_Tastiera, {"IdTastiera", "Info"}));
}

// Every entry of the CorvixCtl table.
Entries AllEntries(CorvixSession& session) {
  // The order of these calls does not decide the table's order, which CorvixTable takes from the
  // dispatch list.
  Entries e;
  AddCommandChannelEntries(e, session);
  AddReportEntries(e, session);
  AddDescriptiveEntries(e, session);
  AddSalesEntries(e, session);
  AddPresetEntries(e, session);
  return e;
}

}  // namespace

// The control is created at once but is bound to a device only by DevOpen.
CorvixSession::CorvixSession() : ctl_(std::make_unique<CorvixCtl>()) {}

CorvixSession::~CorvixSession() {
  // Only a control bound by DevOpen and not closed since is closed here. A ComError from that
  // close is dropped because a destructor must not throw.
  if (!bound_) return;
  try {
    ctl_->DevClose();
  } catch (const ComError&) {
  }
}

// Makes sure the host window's device object is open on the wanted port, then binds the control to
// it and returns the control's result.
std::int32_t CorvixSession::DevOpen(std::int16_t ComPort) {
  const driver::device::DriverContext ctx = driver::device::ThreadContext();
  const driver::SharedSettings& s = ctx.settings;
  driver::device::frmCommControl& form = ctx.form();
  kit::PortakDev& dev = *form.PortakDev1;
  // With ClientUSBActive the device must be on kPortakUsbPort whatever ComPort says; otherwise it
  // must be on ComPort itself.
  const std::int16_t wanted = s.ClientUSBActive ? kit::kPortakUsbPort : ComPort;
  const std::string port = "port " + std::to_string(ComPort);
  // A device already open on the wanted port is reused as it is. With ClientUSBActive off, ComPort
  // 3 and the device open on 4, the call throws port 3: the device object is open on port 4
  // (CloseDevice first).
  if (dev.PortOpen()) {
    if (dev.PortNumber() != wanted)
      throw ComError(ErrorKind::kFailed, port + ": the device object is open on port " +
                                             std::to_string(dev.PortNumber()) + " (CloseDevice first)");
  } else {
    // A false result from ProgrammaPortaSeriale is reported as the model, named by EcrModel,
    // having no USB code.
    if (!driver::device::ProgrammaPortaSeriale(ctx, ComPort))
      throw ComError(ErrorKind::kFailed, port + ": model '" + s.EcrModel + "' has no USB code");
    dev.SetPortOpen(true);
    // Success is judged by PortOpen after the call, with LastError giving the reason.
    if (!dev.PortOpen()) throw ComError(ErrorKind::kFailed, port + " could not be opened: " + dev.LastError());
  }
  std::int32_t result = ctl_->DevOpen(form.PortakDev1);
  // bound_ is set only once the control's DevOpen has returned; if that call throws, bound_ keeps
  // its earlier value.
  bound_ = true;
  return result;
}

void CorvixSession::DevClose() {
  // bound_ is cleared only after DevClose returns, so after a throwing close the destructor tries
  // again.
  ctl_->DevClose();
  bound_ = false;
}

OperationTable HostWindowTable() {
  // The form is looked up on every call, so each entry reads the device of whichever host window
  // is current when it runs, even one set after the table was built.
  auto device = [] { return driver::device::ThreadContext().form().PortakDev1; };
  using VT = ValueType;
  // Four reading entries without arguments, under the table name frmCommControl.
  return {"frmCommControl",
          {
              Custom("PortakDev1.PortNumber", {}, VT::kInteger,
                     [device](std::vector<Value>&) { return std::optional<Value>(device()->PortNumber()); }),
              Custom("PortakDev1.LineSettings", {}, VT::kString,
                     [device](std::vector<Value>&) { return std::optional<Value>(device()->LineSettings()); }),
              Custom("PortakDev1.PortOpen", {}, VT::kBoolean,
                     [device](std::vector<Value>&) { return std::optional<Value>(device()->PortOpen()); }),
              Custom("PortakDev1.LastError", {}, VT::kString,
                     [device](std::vector<Value>&) { return std::optional<Value>(device()->LastError()); }),
          }};
}

OperationTable CorvixTable(CorvixSession& session) {
  Entries entries = AllEntries(session);
  OperationTable table{"CorvixCtl", {}};
  // For a member such as TimeOut, equal_range yields both of its entries; they are moved into the
  // table and then erased, so each entry is used once.
  for (const control::DispatchMember& member : control::kCorvixCtlDispatch) {
    auto [first, last] = entries.equal_range(std::string(member.name));
    // A dispatch member without an entry is reported as std::logic_error when the table is built.
    if (first == last) throw std::logic_error("zuvctl: CorvixCtl member " + std::string(member.name) + " has no entry");
    for (auto it = first; it != last; ++it) table.operations.push_back(std::move(it->second));
    entries.erase(first, last);
  }
  // Any entry left over names no dispatch member, for instance through a misspelled key; the first
  // one in key order is named.
  if (!entries.empty())
    throw std::logic_error("zuvctl: entry " + entries.begin()->second.name + " names no member of CorvixCtl");
  // Writing a read-only property is refused as such, not as an unknown operation.
  for (const control::DispatchMember& member : control::kCorvixCtlDispatch) {
    // Each kReadOnly member gets a refusal under Corvix.Let.<member>, whose text says the member
    // is a read-only property.
    if (member.kind != control::MemberKind::kReadOnly) continue;
    table.not_operations.emplace_back(kLetPrefix + std::string(member.name),
                                      std::string(member.name) + " is a read-only property of CorvixCtl");
  }
  return table;
}

}  // namespace zuv::tools
