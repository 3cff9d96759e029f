#pragma once
// Sales and payment commands of CorvixCtl: a host drives a sale on the register from outside
// (receipt, sale lines and their voids, goods exchanges, discounts, corrections, subtotal,
// payments, fiscal code, operator, multiple receipt, cash drawer, restart after a paper fault).
//
// Each member is one synchronous transaction of the command channel, whatever the call
// method: it packs its parameters into the fields of one request frame, waits for the
// response and returns the register's result code (kResultBusy, kResultRefused and
// kResultNoResponse as the channel gives them). No response field beyond the result code is
// read. The values are neither checked nor reformatted: the register judges them.
//
// Field texts are prepared in one of three ways, as each member says:
//   trimmed    the string without its leading and trailing spaces;
//   decimal    a 16-bit number as its decimal text ("-" for negatives, no spaces);
//   unchanged  the string as given, spaces included.
// Every field is sent even when empty (the field " "), in the order of the parameters.
//
// Every member throws ComError(kInvalidArgument) before anything is sent when a prepared text
// is longer than 223 characters (the message gives the length, never the text), and otherwise
// as CommandChannel::Transact.
//
// Like every command family this is a base class of CorvixCtl, which provides channel().
#include <cstdint>
#include <string>

#include "control/command_channel.h"

namespace zuv::control {

// The fields of one sale line. Published with the library for hosts; no member takes it.
struct CmdParam_A {
  std::int16_t TipoOperazione = 0;
  std::int16_t TipoBarCode = 0;
  std::string Numero;
  std::int16_t PrezzoListino = 0;
  std::int16_t TipoDiVendita = 0;
  std::string Descrittore;
  std::string Importo;
  std::string Quantita_1;
  std::string Quantita_2;
  std::string Quantita_3;
  std::string Quantita_4;
  std::string QuantitaTrattata;
  std::string QuantitaVenduta;
};

class SalesCommands {
 public:
  // --- Sale lines: every text trimmed, in parameter order ---
  // Command 1021, 13 fields. A TipoDiVendita of exactly "0" (compared untrimmed, so " 0" is
  // sent as "0") is sent as the empty field.
  std::int32_t App_Vendita(const std::string& TipoOperazione, const std::string& TipoBarCode, const std::string& Numero,
                           const std::string& Listino, const std::string& TipoDiVendita, const std::string& Descrittore,
                           const std::string& Importo, const std::string& Quantita_1, const std::string& Quantita_2,
                           const std::string& Quantita_3, const std::string& Quantita_4,
                           const std::string& QuantitaTrattata, const std::string& QuantitaVenduta);
  // Commands 1022, 1023 and 1024 with the 13 fields of App_Vendita; TipoDiVendita is always
  // trimmed like the others.
  std::int32_t App_AnnulloVendita(const std::string& TipoOperazione, const std::string& TipoBarCode,
                                  const std::string& Numero, const std::string& Listino,
                                  const std::string& TipoDiVendita, const std::string& Descrittore,
                                  const std::string& Importo, const std::string& Quantita_1,
                                  const std::string& Quantita_2, const std::string& Quantita_3,
                                  const std::string& Quantita_4, const std::string& QuantitaTrattata,
                                  const std::string& QuantitaVenduta);
  std::int32_t App_CambioMerce(const std::string& TipoOperazione, const std::string& TipoBarCode,
                               const std::string& Numero, const std::string& Listino, const std::string& TipoDiVendita,
                               const std::string& Descrittore, const std::string& Importo,
                               const std::string& Quantita_1, const std::string& Quantita_2,
                               const std::string& Quantita_3, const std::string& Quantita_4,
                               const std::string& QuantitaTrattata, const std::string& QuantitaVenduta);
  std::int32_t App_AnnulloCambioMerce(const std::string& TipoOperazione, const std::string& TipoBarCode,
                                      const std::string& Numero, const std::string& Listino,
                                      const std::string& TipoDiVendita, const std::string& Descrittore,
                                      const std::string& Importo, const std::string& Quantita_1,
                                      const std::string& Quantita_2, const std::string& Quantita_3,
                                      const std::string& Quantita_4, const std::string& QuantitaTrattata,
                                      const std::string& QuantitaVenduta);
  // Command 1021, 15 fields: those of App_Vendita (with its "0" rule), then TipoRAEE and
  // ValoreRAEE. InfoA and InfoB are accepted and not sent.
  std::int32_t App_VenditaA(const std::string& TipoOperazione, const std::string& TipoBarCode,
                            const std::string& Numero, const std::string& Listino, const std::string& TipoDiVendita,
                            const std::string& Descrittore, const std::string& Importo, const std::string& Quantita_1,
                            const std::string& Quantita_2, const std::string& Quantita_3, const std::string& Quantita_4,
                            const std::string& QuantitaTrattata, const std::string& QuantitaVenduta,
                            const std::string& TipoRAEE, const std::string& ValoreRAEE, const std::string& InfoA,
                            const std::string& InfoB);
  // Commands 1022, 1023 and 1024 with the 15 fields of App_VenditaA; TipoDiVendita is always
  // trimmed like the others.
  std::int32_t App_AnnulloVenditaA(const std::string& TipoOperazione, const std::string& TipoBarCode,
                                   const std::string& Numero, const std::string& Listino,
                                   const std::string& TipoDiVendita, const std::string& Descrittore,
                                   const std::string& Importo, const std::string& Quantita_1,
                                   const std::string& Quantita_2, const std::string& Quantita_3,
                                   const std::string& Quantita_4, const std::string& QuantitaTrattata,
                                   const std::string& QuantitaVenduta, const std::string& TipoRAEE,
                                   const std::string& ValoreRAEE, const std::string& InfoA, const std::string& InfoB);
  std::int32_t App_CambioMerceA(const std::string& TipoOperazione, const std::string& TipoBarCode,
                                const std::string& Numero, const std::string& Listino, const std::string& TipoDiVendita,
                                const std::string& Descrittore, const std::string& Importo,
                                const std::string& Quantita_1, const std::string& Quantita_2,
                                const std::string& Quantita_3, const std::string& Quantita_4,
                                const std::string& QuantitaTrattata, const std::string& QuantitaVenduta,
                                const std::string& TipoRAEE, const std::string& ValoreRAEE, const std::string& InfoA,
                                const std::string& InfoB);
  std::int32_t App_AnnulloCambioMerceA(const std::string& TipoOperazione, const std::string& TipoBarCode,
                                       const std::string& Numero, const std::string& Listino,
                                       const std::string& TipoDiVendita, const std::string& Descrittore,
                                       const std::string& Importo, const std::string& Quantita_1,
                                       const std::string& Quantita_2, const std::string& Quantita_3,
                                       const std::string& Quantita_4, const std::string& QuantitaTrattata,
                                       const std::string& QuantitaVenduta, const std::string& TipoRAEE,
                                       const std::string& ValoreRAEE, const std::string& InfoA,
                                       const std::string& InfoB);

  // --- Receipt or document ---
  // Command 1020: TipoOperazione decimal; NumeroDocumento, DataDocumento unchanged.
  std::int32_t App_AperturaScontrino(std::int16_t TipoOperazione, const std::string& NumeroDocumento,
                                     const std::string& DataDocumento);
  // Command 1020, 9 fields: TipoOperazione decimal, then the eight texts unchanged. InfoA to
  // InfoC are accepted and not sent.
  std::int32_t App_AperturaScontrinoA(std::int16_t TipoOperazione, const std::string& NumeroDocumento,
                                      const std::string& DataDocumento, const std::string& DescrizioneDocumento,
                                      const std::string& Nome, const std::string& Indirizzo, const std::string& CAP,
                                      const std::string& CFPIDestinatario, const std::string& CFPICointestatario,
                                      const std::string& InfoA, const std::string& InfoB, const std::string& InfoC);

  // --- Discounts, payments and their voids: TipoPagamento, Numero decimal; Descrittore,
  // Importo trimmed; IdContoCliente decimal ---
  // Command 1025.
  std::int32_t App_ScontoMaggiorazione(std::int16_t TipoPagamento, std::int16_t Numero, const std::string& Descrittore,
                                       const std::string& Importo);
  // Command 1026.
  std::int32_t App_AnnulloScontoMaggiorazione(std::int16_t TipoPagamento, std::int16_t Numero,
                                              const std::string& Descrittore, const std::string& Importo);
  // Command 1030.
  std::int32_t App_Pagamento(std::int16_t TipoPagamento, std::int16_t Numero, const std::string& Descrittore,
                             const std::string& Importo);
  // Command 1030 with a fifth field.
  std::int32_t App_PagamentoContoCliente(std::int16_t TipoPagamento, std::int16_t Numero,
                                         const std::string& Descrittore, const std::string& Importo,
                                         std::int16_t IdContoCliente);
  // Command 1031.
  std::int32_t App_AnnulloPagamento(std::int16_t TipoPagamento, std::int16_t Numero, const std::string& Descrittore,
                                    const std::string& Importo);
  // Command 1031 with a fifth field.
  std::int32_t App_AnnulloPagamentoContoCliente(std::int16_t TipoPagamento, std::int16_t Numero,
                                                const std::string& Descrittore, const std::string& Importo,
                                                std::int16_t IdContoCliente);

  // --- The rest ---
  // Command 1027: Tipo decimal.
  std::int32_t App_Correzione(std::int16_t Tipo);
  // Command 1028, no field.
  std::int32_t App_SubTotale();
  // Command 1029: IdCassetto decimal, or no field at all when it is 0.
  std::int32_t App_AperturaCassetto(std::int16_t IdCassetto);
  // Command 1032: CodiceFiscale unchanged.
  std::int32_t App_CodiceFiscale(const std::string& CodiceFiscale);
  // Command 1034: OnOff trimmed. Info is accepted and not sent.
  std::int32_t App_ScontrinoMultiplo(const std::string& OnOff, const std::string& Info);
  // Command 1035: IdOperatore decimal, Pwd trimmed. Pwd goes nowhere but into the frame.
  std::int32_t App_Operatore(std::int16_t IdOperatore, const std::string& Pwd);
  // Command 1099, no field.
  std::int32_t App_RestartAnomaliaCarta();

 protected:
  SalesCommands() = default;
  ~SalesCommands() = default;
  virtual CommandChannel& channel() = 0;
};

}  // namespace zuv::control
