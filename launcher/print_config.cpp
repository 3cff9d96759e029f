/*
 * Writes each field of LauncherState as a NAME=VALUE line, in the order that print_config.h sets
 * out. Lines is a builder that appends each line to one string and hands that string over at the
 * end. Its Add overloads turn each field type into text: booleans as 1 or 0, 16-bit numbers in
 * decimal, and texts just as they are, with no trimming or quoting.
 */
#include "launcher/print_config.h"

#include <string_view>

namespace zuv::launcher {
namespace {

class Lines {
 public:
  void Add(std::string_view name, std::string_view value) {
    text_.append(name);
    text_.push_back('=');
    text_.append(value);
    text_.push_back('\n');
  }
  // The "1" and "0" literals go through the const char* overload, not back into this one.
  void Add(std::string_view name, bool value) { Add(name, value ? "1" : "0"); }
  // Signed decimal, so a COM of -1 prints as "COM=-1".
  void Add(std::string_view name, std::int16_t value) { Add(name, std::to_string(value)); }
  // Without this, a string literal would choose the bool overload.
  void Add(std::string_view name, const char* value) { Add(name, std::string_view(value)); }
  // Meant as the last call: after the move, text_ is valid but unspecified.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace

std::string FormatLauncherState(const LauncherState& s) {
  Lines out;
  // The order of these calls is the order of the output lines, which print_config_test compares in
  // full, so moving a call changes what scripts read.
  out.Add("programDir", s.programDir);
  out.Add("dataDir", s.dataDir);
  out.Add("configFilePath", s.configFilePath);
  out.Add("cmdFunctions", s.cmdFunctions);
  out.Add("forceFiscalClosure", s.forceFiscalClosure);
  out.Add("forceUpload", s.forceUpload);
  out.Add("forceDownload", s.forceDownload);
  out.Add("forcedMode", s.forcedMode);
  out.Add("cmdInFile", s.cmdInFile);
  out.Add("cmdOutFile", s.cmdOutFile);
  out.Add("cmdPort", s.cmdPort);
  out.Add("COM", s.COM);
  out.Add("BAUDRATE", s.BAUDRATE);
  out.Add("PARITY", s.PARITY);
  out.Add("DATABIT", s.DATABIT);
  out.Add("STOPBIT", s.STOPBIT);
  out.Add("USB", s.USB);
  out.Add("ECR", s.ECR);
  out.Add("MODEL", s.MODEL);
  out.Add("NUMECR", s.NUMECR);
  out.Add("INFILE", s.INFILE);
  out.Add("OUTFILE", s.OUTFILE);
  out.Add("ERRFILE", s.ERRFILE);
  out.Add("LOGFILE", s.LOGFILE);
  out.Add("FISCFILE", s.FISCFILE);
  out.Add("traceLogPath", s.traceLogPath);

  const ConfigOptions& o = s.options;
  out.Add("ELIMINACHECKDIGITEAN", o.ELIMINACHECKDIGITEAN);
  out.Add("MOSTRADATIINEUROCENT", o.MOSTRADATIINEUROCENT);
  out.Add("PRECANCELLALOGFILE", o.PRECANCELLALOGFILE);
  out.Add("PRECANCELLAOUTFILE", o.PRECANCELLAOUTFILE);
  out.Add("PRECANCELLAFILEARTICOLI", o.PRECANCELLAFILEARTICOLI);
  out.Add("DATAORASUNOMEFILE", o.DATAORASUNOMEFILE);
  out.Add("TRACELOG", o.TRACELOG);
  out.Add("APPENDOUTFILES", o.APPENDOUTFILES);
  out.Add("ATTESAOKMANUALE", o.ATTESAOKMANUALE);
  out.Add("CONVERSIONEOUTPUTINSL", o.CONVERSIONEOUTPUTINSL);
  out.Add("CONVERSIONEINPUTDASL", o.CONVERSIONEINPUTDASL);
  out.Add("CONVERSIONEOUTPUTINVOLA", o.CONVERSIONEOUTPUTINVOLA);
  out.Add("CONVERSIONEINPUTDAVOLA", o.CONVERSIONEINPUTDAVOLA);

  const DownloadSelections& d = s.downloads;
  out.Add("TOTALIFISCALI", d.TOTALIFISCALI);
  out.Add("IVA", d.IVA);
  out.Add("PLU", d.PLU);
  out.Add("REPARTI", d.REPARTI);
  out.Add("OPERATORI", d.OPERATORI);
  out.Add("PAGAMENTI", d.PAGAMENTI);
  out.Add("ARTICOLI", d.ARTICOLI);
  out.Add("ARTICOLI_PER", d.ARTICOLI_PER);
  out.Add("DINAMICI", d.DINAMICI);
  out.Add("STATICI", d.STATICI);

  std::string uploads;
  // Commas go only between words, so {"REPARTI", "IVA"} gives "REPARTI,IVA", and an empty list
  // still writes a bare "uploadList=" line.
  for (std::size_t i = 0; i < s.uploadList.size(); ++i) {
    if (i > 0) uploads.push_back(',');
    uploads += s.uploadList[i];
  }
  out.Add("uploadList", uploads);
  out.Add("uploadListFilled", s.uploadListFilled);
  out.Add("AZZERAFILEREPARTI", s.AZZERAFILEREPARTI);
  out.Add("LETTURACHIUSURAFISCALE", s.LETTURACHIUSURAFISCALE);
  out.Add("CHIUSURAFISCALE", s.CHIUSURAFISCALE);
  out.Add("DFGEDATAINIZ", s.DFGEDATAINIZ);
  out.Add("DFGEDATAFINE", s.DFGEDATAFINE);
  out.Add("DFGENUMSCOINIZ", s.DFGENUMSCOINIZ);
  out.Add("DFGENUMSCOFINE", s.DFGENUMSCOFINE);
  // Only when there is something to say, so that a clean configuration prints the same lines.
  if (!s.configError.empty()) out.Add("configError", s.configError);
  // The name repeats on each line, one line per warning, in the order the warnings are stored.
  for (const std::string& warning : s.configWarnings) out.Add("configWarning", warning);
  return out.Take();
}

}  // namespace zuv::launcher
