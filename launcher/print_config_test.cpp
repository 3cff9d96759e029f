/*
 * Checks FormatLauncherState on a state with some fields set and the rest left at their defaults.
 * It compares the whole output text, so a line that is renamed, moved, dropped or repeated fails
 * the test. Text fields are set through a table of member pointers, and booleans, numbers and the
 * upload list are set one by one. Fields left at their defaults must appear as empty values or 0.
 */
#include "launcher/print_config.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace zuv::launcher {
namespace {

// The names and their order are what scripts read; every field shows once.
TEST(PrintConfigTest, OneLinePerFieldInFixedOrder) {
  LauncherState s;
  // Each entry pairs a string member of LauncherState with the text the loop below assigns to it.
  const std::pair<std::string LauncherState::*, const char*> texts[] = {
      {&LauncherState::programDir, "/p"},
      {&LauncherState::dataDir, "/d"},
      {&LauncherState::configFilePath, "/p/NOLVACNF.INI"},
      {&LauncherState::cmdFunctions, "UPLOAD"},
      {&LauncherState::cmdInFile, "/d/IN.TXT"},
      {&LauncherState::BAUDRATE, "9600   "},
      {&LauncherState::PARITY, "N"},
      {&LauncherState::DATABIT, "8"},
      {&LauncherState::STOPBIT, "1"},
      {&LauncherState::ECR, "E"},
      {&LauncherState::MODEL, "M"},
      {&LauncherState::NUMECR, "1"},
      {&LauncherState::OUTFILE, "/d/SRW_OUT.TXT"},
      {&LauncherState::DFGEDATAINIZ, "05032024"},
      {&LauncherState::DFGENUMSCOFINE, "9"},
  };
  for (const auto& [field, value] : texts) s.*field = value;
  s.forceUpload = s.forcedMode = true;
  s.cmdPort = 4;
  // A negative number, to show that its sign is printed.
  s.COM = -1;
  s.USB = true;
  s.options.TRACELOG = true;
  s.options.CONVERSIONEINPUTDAVOLA = true;
  s.downloads.TOTALIFISCALI = true;
  s.downloads.STATICI = true;
  // The words are given out of alphabetical order, so the output must keep the list's own order.
  s.uploadList = {"REPARTI", "IVA"};
  s.uploadListFilled = true;
  s.CHIUSURAFISCALE = true;
  // The state has no configError and no warnings, so neither kind of line may appear after
  // DFGENUMSCOFINE.
  EXPECT_EQ(FormatLauncherState(s),
            "programDir=/p\n"
            "dataDir=/d\n"
            "configFilePath=/p/NOLVACNF.INI\n"
            "cmdFunctions=UPLOAD\n"
            "forceFiscalClosure=0\n"
            "forceUpload=1\n"
            "forceDownload=0\n"
            "forcedMode=1\n"
            "cmdInFile=/d/IN.TXT\n"
            "cmdOutFile=\n"
            "cmdPort=4\n"
            "COM=-1\n"
            "BAUDRATE=9600   \n"
            "PARITY=N\n"
            "DATABIT=8\n"
            "STOPBIT=1\n"
            "USB=1\n"
            "ECR=E\n"
            "MODEL=M\n"
            "NUMECR=1\n"
            "INFILE=\n"
            "OUTFILE=/d/SRW_OUT.TXT\n"
            "ERRFILE=\n"
            "LOGFILE=\n"
            "FISCFILE=\n"
            "traceLogPath=\n"
            "ELIMINACHECKDIGITEAN=0\n"
            "MOSTRADATIINEUROCENT=0\n"
            "PRECANCELLALOGFILE=0\n"
            "PRECANCELLAOUTFILE=0\n"
            "PRECANCELLAFILEARTICOLI=0\n"
            "DATAORASUNOMEFILE=0\n"
            "TRACELOG=1\n"
            "APPENDOUTFILES=0\n"
            "ATTESAOKMANUALE=0\n"
            "CONVERSIONEOUTPUTINSL=0\n"
            "CONVERSIONEINPUTDASL=0\n"
            "CONVERSIONEOUTPUTINVOLA=0\n"
            "CONVERSIONEINPUTDAVOLA=1\n"
            "TOTALIFISCALI=1\n"
            "IVA=0\n"
            "PLU=0\n"
            "REPARTI=0\n"
            "OPERATORI=0\n"
            "PAGAMENTI=0\n"
            "ARTICOLI=0\n"
            "ARTICOLI_PER=0\n"
            "DINAMICI=0\n"
            "STATICI=1\n"
            "uploadList=REPARTI,IVA\n"
            "uploadListFilled=1\n"
            "AZZERAFILEREPARTI=0\n"
            "LETTURACHIUSURAFISCALE=0\n"
            "CHIUSURAFISCALE=1\n"
            "DFGEDATAINIZ=05032024\n"
            "DFGEDATAFINE=\n"
            "DFGENUMSCOINIZ=\n"
            "DFGENUMSCOFINE=9\n");
}

}  // namespace
}  // namespace zuv::launcher
