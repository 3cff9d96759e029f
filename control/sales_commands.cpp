/*
 * Turns each sales command into one request on the command channel and returns the channel's
 * result. A table of Member constants pairs each sale-line, discount and payment method with its
 * dispatch id and command number. Methods that share a command (1021 with and without the RAEE
 * fields, 1030 and 1031 with and without the customer account) therefore still differ by dispid.
 * Sale lines go through SendSaleLine, and discounts and payments through SendPayment; both build
 * the field list in parameter order, while the remaining commands build their few fields inline.
 * No response field beyond the result is requested.
 */
#include "control/sales_commands.h"

#include <initializer_list>
#include <vector>

#include "control/command_dispids.h"
#include "control/frame.h"

namespace zuv::control {

namespace {

// What sets one member of a family apart from the others.
struct Member {
  // Dispatch id handed to Transact with the request; members that share a command number keep
  // distinct ids here.
  std::int32_t dispid;
  // Command number of the request frame; several members repeat one, and then the field count sets
  // them apart.
  std::int16_t command;
  // Sale lines: a TipoDiVendita of exactly "0" goes out as the empty field.
  bool zero_sale_type_is_empty = false;
};

// Sale lines. Only the sale itself keeps the "0" rule; voids and exchanges send what they get.
constexpr Member kVendita{dispid::kApp_Vendita, 1021, true};
// Void, exchange and exchange-void use 1022 to 1024 and leave the flag false, so their
// TipoDiVendita is only trimmed.
constexpr Member kAnnulloVendita{dispid::kApp_AnnulloVendita, 1022};
constexpr Member kCambioMerce{dispid::kApp_CambioMerce, 1023};
constexpr Member kAnnulloCambioMerce{dispid::kApp_AnnulloCambioMerce, 1024};
// The A variants reuse the plain commands; only SendSaleLine's 15 texts instead of 13 set them
// apart on the wire, and VenditaA keeps the "0" rule.
constexpr Member kVenditaA{dispid::kApp_VenditaA, 1021, true};
constexpr Member kAnnulloVenditaA{dispid::kApp_AnnulloVenditaA, 1022};
constexpr Member kCambioMerceA{dispid::kApp_CambioMerceA, 1023};
constexpr Member kAnnulloCambioMerceA{dispid::kApp_AnnulloCambioMerceA, 1024};

// Discounts and payments, with or without the customer account.
constexpr Member kScontoMaggiorazione{dispid::kApp_ScontoMaggiorazione, 1025};
// Discount void is 1026; the payment pairs below share 1030, the ContoCliente member adding
// IdContoCliente as a fifth field.
constexpr Member kAnnulloScontoMaggiorazione{dispid::kApp_AnnulloScontoMaggiorazione, 1026};
constexpr Member kPagamento{dispid::kApp_Pagamento, 1030};
constexpr Member kPagamentoContoCliente{dispid::kApp_PagamentoContoCliente, 1030};
// Payment voids use 1031 with or without the customer account, again told apart by the fifth
// field.
constexpr Member kAnnulloPagamento{dispid::kApp_AnnulloPagamento, 1031};
constexpr Member kAnnulloPagamentoContoCliente{dispid::kApp_AnnulloPagamentoContoCliente, 1031};

// Position of TipoDiVendita among a sale line's parameters.
constexpr std::size_t kSaleTypeIndex = 4;

// texts: the sale line's parameters in order (13 or 15 of them).
std::int32_t SendSaleLine(CommandChannel& channel, const Member& member,
                          std::initializer_list<const std::string*> texts) {
  // One output field per text, reserved up front for the 13 or 15 texts.
  std::vector<std::string> fields;
  fields.reserve(texts.size());
  // Texts are taken in list order, so the field order is exactly the order in which each method
  // writes its list.
  for (const std::string* text : texts) {
    // fields.size() is the index of the text being handled, so only the fifth text (index 4,
    // TipoDiVendita) is tested.
    const bool sale_type = fields.size() == kSaleTypeIndex;
    // The "0" test is on the raw text before trimming: for kVendita, "0" goes out empty while " 0"
    // is trimmed and goes out as "0". Every other text, and TipoDiVendita for members without the
    // flag, is trimmed.
    fields.push_back(sale_type && member.zero_sale_type_is_empty && *text == "0" ? std::string() : TrimSpaces(*text));
  }
  // The fields are moved into the request; the texts only point at the caller's parameters, which
  // outlive this call.
  return channel.Transact({.dispid = member.dispid, .command = member.command, .fields = std::move(fields)});
}

// IdContoCliente: null for the members without the customer account.
std::int32_t SendPayment(CommandChannel& channel, const Member& member, std::int16_t TipoPagamento, std::int16_t Numero,
                         const std::string& Descrittore, const std::string& Importo,
                         const std::int16_t* IdContoCliente) {
  // Four fields in fixed order: the two numbers as DecimalText, then Descrittore and Importo
  // trimmed.
  std::vector<std::string> fields{DecimalText(TipoPagamento), DecimalText(Numero), TrimSpaces(Descrittore),
                                  TrimSpaces(Importo)};
  // A non-null IdContoCliente adds a fifth decimal field; null keeps the request at four, as for
  // discounts and plain payments.
  if (IdContoCliente) fields.push_back(DecimalText(*IdContoCliente));
  // Same request shape as a sale line: only dispid, command and fields are set.
  return channel.Transact({.dispid = member.dispid, .command = member.command, .fields = std::move(fields)});
}

}  // namespace

// --- Sale lines ---

std::int32_t SalesCommands::App_Vendita(const std::string& TipoOperazione, const std::string& TipoBarCode,
                                        const std::string& Numero, const std::string& Listino,
                                        const std::string& TipoDiVendita, const std::string& Descrittore,
                                        const std::string& Importo, const std::string& Quantita_1,
                                        const std::string& Quantita_2, const std::string& Quantita_3,
                                        const std::string& Quantita_4, const std::string& QuantitaTrattata,
                                        const std::string& QuantitaVenduta) {
  // Passes the addresses of its 13 parameters in wire order; reordering this list reorders the
  // frame, and TipoDiVendita must stay fifth for the "0" rule.
  return SendSaleLine(channel(), kVendita,
                      {&TipoOperazione, &TipoBarCode, &Numero, &Listino, &TipoDiVendita, &Descrittore, &Importo,
                       &Quantita_1, &Quantita_2, &Quantita_3, &Quantita_4, &QuantitaTrattata, &QuantitaVenduta});
}

// Same 13 texts as App_Vendita but through kAnnulloVendita, so a TipoDiVendita of "0" is sent as
// "0".
std::int32_t SalesCommands::App_AnnulloVendita(const std::string& TipoOperazione, const std::string& TipoBarCode,
                                               const std::string& Numero, const std::string& Listino,
                                               const std::string& TipoDiVendita, const std::string& Descrittore,
                                               const std::string& Importo, const std::string& Quantita_1,
                                               const std::string& Quantita_2, const std::string& Quantita_3,
                                               const std::string& Quantita_4, const std::string& QuantitaTrattata,
                                               const std::string& QuantitaVenduta) {
  // kAnnulloVendita carries no flag, so this path never empties a field.
  return SendSaleLine(channel(), kAnnulloVendita,
                      {&TipoOperazione, &TipoBarCode, &Numero, &Listino, &TipoDiVendita, &Descrittore, &Importo,
                       &Quantita_1, &Quantita_2, &Quantita_3, &Quantita_4, &QuantitaTrattata, &QuantitaVenduta});
}

// Goods exchange: command 1023 with the same 13 trimmed texts and no "0" rule.
std::int32_t SalesCommands::App_CambioMerce(const std::string& TipoOperazione, const std::string& TipoBarCode,
                                            const std::string& Numero, const std::string& Listino,
                                            const std::string& TipoDiVendita, const std::string& Descrittore,
                                            const std::string& Importo, const std::string& Quantita_1,
                                            const std::string& Quantita_2, const std::string& Quantita_3,
                                            const std::string& Quantita_4, const std::string& QuantitaTrattata,
                                            const std::string& QuantitaVenduta) {
  return SendSaleLine(channel(), kCambioMerce,
                      {&TipoOperazione, &TipoBarCode, &Numero, &Listino, &TipoDiVendita, &Descrittore, &Importo,
                       &Quantita_1, &Quantita_2, &Quantita_3, &Quantita_4, &QuantitaTrattata, &QuantitaVenduta});
}

// Voids an exchange with command 1024; every text is trimmed, including a TipoDiVendita of "0".
std::int32_t SalesCommands::App_AnnulloCambioMerce(const std::string& TipoOperazione, const std::string& TipoBarCode,
                                                   const std::string& Numero, const std::string& Listino,
                                                   const std::string& TipoDiVendita, const std::string& Descrittore,
                                                   const std::string& Importo, const std::string& Quantita_1,
                                                   const std::string& Quantita_2, const std::string& Quantita_3,
                                                   const std::string& Quantita_4, const std::string& QuantitaTrattata,
                                                   const std::string& QuantitaVenduta) {
  return SendSaleLine(channel(), kAnnulloCambioMerce,
                      {&TipoOperazione, &TipoBarCode, &Numero, &Listino, &TipoDiVendita, &Descrittore, &Importo,
                       &Quantita_1, &Quantita_2, &Quantita_3, &Quantita_4, &QuantitaTrattata, &QuantitaVenduta});
}

// InfoA and InfoB are unnamed and never read; only the 15 texts up to ValoreRAEE reach the frame.
std::int32_t SalesCommands::App_VenditaA(const std::string& TipoOperazione, const std::string& TipoBarCode,
                                         const std::string& Numero, const std::string& Listino,
                                         const std::string& TipoDiVendita, const std::string& Descrittore,
                                         const std::string& Importo, const std::string& Quantita_1,
                                         const std::string& Quantita_2, const std::string& Quantita_3,
                                         const std::string& Quantita_4, const std::string& QuantitaTrattata,
                                         const std::string& QuantitaVenduta, const std::string& TipoRAEE,
                                         const std::string& ValoreRAEE, const std::string& /*InfoA*/,
                                         const std::string& /*InfoB*/) {
  // TipoRAEE and ValoreRAEE follow the 13 sale fields as fields 14 and 15, trimmed like the
  // others.
  return SendSaleLine(
      channel(), kVenditaA,
      {&TipoOperazione, &TipoBarCode, &Numero, &Listino, &TipoDiVendita, &Descrittore, &Importo, &Quantita_1,
       &Quantita_2, &Quantita_3, &Quantita_4, &QuantitaTrattata, &QuantitaVenduta, &TipoRAEE, &ValoreRAEE});
}

std::int32_t SalesCommands::App_AnnulloVenditaA(const std::string& TipoOperazione, const std::string& TipoBarCode,
                                                const std::string& Numero, const std::string& Listino,
                                                const std::string& TipoDiVendita, const std::string& Descrittore,
                                                const std::string& Importo, const std::string& Quantita_1,
                                                const std::string& Quantita_2, const std::string& Quantita_3,
                                                const std::string& Quantita_4, const std::string& QuantitaTrattata,
                                                const std::string& QuantitaVenduta, const std::string& TipoRAEE,
                                                const std::string& ValoreRAEE, const std::string& /*InfoA*/,
                                                const std::string& /*InfoB*/) {
  // Same 15 texts as App_VenditaA, with TipoDiVendita trimmed and never emptied.
  return SendSaleLine(
      channel(), kAnnulloVenditaA,
      {&TipoOperazione, &TipoBarCode, &Numero, &Listino, &TipoDiVendita, &Descrittore, &Importo, &Quantita_1,
       &Quantita_2, &Quantita_3, &Quantita_4, &QuantitaTrattata, &QuantitaVenduta, &TipoRAEE, &ValoreRAEE});
}

// Exchange with the RAEE fields: command 1023, 15 trimmed texts, InfoA and InfoB ignored.
std::int32_t SalesCommands::App_CambioMerceA(const std::string& TipoOperazione, const std::string& TipoBarCode,
                                             const std::string& Numero, const std::string& Listino,
                                             const std::string& TipoDiVendita, const std::string& Descrittore,
                                             const std::string& Importo, const std::string& Quantita_1,
                                             const std::string& Quantita_2, const std::string& Quantita_3,
                                             const std::string& Quantita_4, const std::string& QuantitaTrattata,
                                             const std::string& QuantitaVenduta, const std::string& TipoRAEE,
                                             const std::string& ValoreRAEE, const std::string& /*InfoA*/,
                                             const std::string& /*InfoB*/) {
  return SendSaleLine(
      channel(), kCambioMerceA,
      {&TipoOperazione, &TipoBarCode, &Numero, &Listino, &TipoDiVendita, &Descrittore, &Importo, &Quantita_1,
       &Quantita_2, &Quantita_3, &Quantita_4, &QuantitaTrattata, &QuantitaVenduta, &TipoRAEE, &ValoreRAEE});
}

// Exchange void with the RAEE fields: command 1024, 15 trimmed texts, no "0" rule.
std::int32_t SalesCommands::App_AnnulloCambioMerceA(const std::string& TipoOperazione, const std::string& TipoBarCode,
                                                    const std::string& Numero, const std::string& Listino,
                                                    const std::string& TipoDiVendita, const std::string& Descrittore,
                                                    const std::string& Importo, const std::string& Quantita_1,
                                                    const std::string& Quantita_2, const std::string& Quantita_3,
                                                    const std::string& Quantita_4, const std::string& QuantitaTrattata,
                                                    const std::string& QuantitaVenduta, const std::string& TipoRAEE,
                                                    const std::string& ValoreRAEE, const std::string& /*InfoA*/,
                                                    const std::string& /*InfoB*/) {
  return SendSaleLine(
      channel(), kAnnulloCambioMerceA,
      {&TipoOperazione, &TipoBarCode, &Numero, &Listino, &TipoDiVendita, &Descrittore, &Importo, &Quantita_1,
       &Quantita_2, &Quantita_3, &Quantita_4, &QuantitaTrattata, &QuantitaVenduta, &TipoRAEE, &ValoreRAEE});
}

// --- Receipt or document ---

std::int32_t SalesCommands::App_AperturaScontrino(std::int16_t TipoOperazione, const std::string& NumeroDocumento,
                                                  const std::string& DataDocumento) {
  // Unlike the sale lines, NumeroDocumento and DataDocumento go out untrimmed; only TipoOperazione
  // is converted, with DecimalText.
  return channel().Transact({.dispid = dispid::kApp_AperturaScontrino,
                             .command = 1020,
                             .fields = {DecimalText(TipoOperazione), NumeroDocumento, DataDocumento}});
}

std::int32_t SalesCommands::App_AperturaScontrinoA(std::int16_t TipoOperazione, const std::string& NumeroDocumento,
                                                   const std::string& DataDocumento,
                                                   const std::string& DescrizioneDocumento, const std::string& Nome,
                                                   const std::string& Indirizzo, const std::string& CAP,
                                                   const std::string& CFPIDestinatario,
                                                   const std::string& CFPICointestatario, const std::string& /*InfoA*/,
                                                   const std::string& /*InfoB*/, const std::string& /*InfoC*/) {
  // Same command 1020 as App_AperturaScontrino with nine fields instead of three; the eight texts
  // are sent as given, and InfoA to InfoC are dropped.
  return channel().Transact(
      {.dispid = dispid::kApp_AperturaScontrinoA,
       .command = 1020,
       .fields = {DecimalText(TipoOperazione), NumeroDocumento, DataDocumento, DescrizioneDocumento, Nome, Indirizzo,
                  CAP, CFPIDestinatario, CFPICointestatario}});
}

// --- Discounts, payments and their voids ---

std::int32_t SalesCommands::App_ScontoMaggiorazione(std::int16_t TipoPagamento, std::int16_t Numero,
                                                    const std::string& Descrittore, const std::string& Importo) {
  // Discounts and plain payments pass nullptr, so SendPayment sends four fields.
  return SendPayment(channel(), kScontoMaggiorazione, TipoPagamento, Numero, Descrittore, Importo, nullptr);
}

std::int32_t SalesCommands::App_AnnulloScontoMaggiorazione(std::int16_t TipoPagamento, std::int16_t Numero,
                                                           const std::string& Descrittore, const std::string& Importo) {
  // Voids a discount with command 1026; the fields are built as for App_ScontoMaggiorazione.
  return SendPayment(channel(), kAnnulloScontoMaggiorazione, TipoPagamento, Numero, Descrittore, Importo, nullptr);
}

std::int32_t SalesCommands::App_Pagamento(std::int16_t TipoPagamento, std::int16_t Numero,
                                          const std::string& Descrittore, const std::string& Importo) {
  // Plain payment, command 1030 with four fields; the customer-account variant shares the command
  // and adds one field.
  return SendPayment(channel(), kPagamento, TipoPagamento, Numero, Descrittore, Importo, nullptr);
}

std::int32_t SalesCommands::App_PagamentoContoCliente(std::int16_t TipoPagamento, std::int16_t Numero,
                                                      const std::string& Descrittore, const std::string& Importo,
                                                      std::int16_t IdContoCliente) {
  // The address of the by-value parameter stays valid for the whole SendPayment call, the only
  // place that reads it; the frame gets a fifth field.
  return SendPayment(channel(), kPagamentoContoCliente, TipoPagamento, Numero, Descrittore, Importo, &IdContoCliente);
}

std::int32_t SalesCommands::App_AnnulloPagamento(std::int16_t TipoPagamento, std::int16_t Numero,
                                                 const std::string& Descrittore, const std::string& Importo) {
  // Payment void, command 1031 with four fields.
  return SendPayment(channel(), kAnnulloPagamento, TipoPagamento, Numero, Descrittore, Importo, nullptr);
}

std::int32_t SalesCommands::App_AnnulloPagamentoContoCliente(std::int16_t TipoPagamento, std::int16_t Numero,
                                                             const std::string& Descrittore, const std::string& Importo,
                                                             std::int16_t IdContoCliente) {
  // Same five fields as App_PagamentoContoCliente, under command 1031.
  return SendPayment(channel(), kAnnulloPagamentoContoCliente, TipoPagamento, Numero, Descrittore, Importo,
                     &IdContoCliente);
}

// --- The rest ---

std::int32_t SalesCommands::App_Correzione(std::int16_t Tipo) {
  // Tipo goes out as one decimal field, with no range check here.
  return channel().Transact({.dispid = dispid::kApp_Correzione, .command = 1027, .fields = {DecimalText(Tipo)}});
}

std::int32_t SalesCommands::App_SubTotale() {
  // An empty field list; the request carries only dispid and command.
  return channel().Transact({.dispid = dispid::kApp_SubTotale, .command = 1028, .fields = {}});
}

std::int32_t SalesCommands::App_AperturaCassetto(std::int16_t IdCassetto) {
  std::vector<std::string> fields;
  // IdCassetto 0 sends no field at all, while 2 sends one field with its decimal text; any nonzero
  // value, negatives included, is sent.
  if (IdCassetto != 0) fields.push_back(DecimalText(IdCassetto));
  return channel().Transact({.dispid = dispid::kApp_AperturaCassetto, .command = 1029, .fields = std::move(fields)});
}

std::int32_t SalesCommands::App_CodiceFiscale(const std::string& CodiceFiscale) {
  // CodiceFiscale is sent as given, spaces included, unlike OnOff and Pwd below.
  return channel().Transact({.dispid = dispid::kApp_CodiceFiscale, .command = 1032, .fields = {CodiceFiscale}});
}

std::int32_t SalesCommands::App_ScontrinoMultiplo(const std::string& OnOff, const std::string& /*Info*/) {
  // OnOff is trimmed; the unnamed Info parameter is never read.
  return channel().Transact({.dispid = dispid::kApp_ScontrinoMultiplo, .command = 1034, .fields = {TrimSpaces(OnOff)}});
}

std::int32_t SalesCommands::App_Operatore(std::int16_t IdOperatore, const std::string& Pwd) {
  // Two fields: the operator id as decimal text, then Pwd trimmed; Pwd is not stored anywhere in
  // this code.
  return channel().Transact(
      {.dispid = dispid::kApp_Operatore, .command = 1035, .fields = {DecimalText(IdOperatore), TrimSpaces(Pwd)}});
}

std::int32_t SalesCommands::App_RestartAnomaliaCarta() {
  // Command 1099 with no fields, like App_SubTotale.
  return channel().Transact({.dispid = dispid::kApp_RestartAnomaliaCarta, .command = 1099, .fields = {}});
}

}  // namespace zuv::control
