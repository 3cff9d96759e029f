#!/usr/bin/env bash
# run.sh: the launcher's own cost. Times a whole ZuvNolva run on the built-in emulator
# (ZUVNOLVA_COM1=emu:) side by side with zuvctl making the same driver calls in the same order
# (farm-bench, A = ZuvNolva, B = zuvctl, paired runs) and prints the ratio. The launcher may add
# at most 5% plus 20 ms to the time of the driver calls it makes.
#
# Builds ZuvNolva and zuvctl of the native preset (build dir build/native, or $ZUV_BENCH_BUILD).
# RUNS (default 20) paired runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${ZUV_BENCH_BUILD:-build/native}
runs=${RUNS:-20}
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset native -B "$build" >/dev/null
fi
cmake --build "$build" --target ZuvNolva zuvctl >/dev/null
bin=$PWD/$build/bin
home=$(mktemp -d "${TMPDIR:-/tmp}/zuvnolva-bench.XXXXXX")
trap 'rm -rf "$home"' EXIT

# Downloads, the fiscal report read and the electronic journal; no conversions, so that zuvctl
# can make exactly the same calls.
sed 's/$/\r/' >"$home/NOLVACNF.INI" <<'INI'
[PARAMETRIECR]
COM=1
[DOWNLOAD]
TIPODATI=TOTALIFISCALI
TIPODATI=IVA
TIPODATI=REPARTI
TIPODATI=PLU
TIPODATI=PAGAMENTI
TIPODATI=ARTICOLI
[FUNZIONI]
LETTURACHIUSURAFISCALE=SI
[GIORNALEELETTRONICO]
DFGEDATAINIZ=01032024
DFGEDATAFINE=05032024
INI

h=$home
calls="SetDeviceDefaults $h : GetDeviceVersion : GetDeviceType : GetDeviceCode : SetLauncherDirPath $h"
calls+=" : GetComPort : GetComBaudRate : GetComStopBit : GetComParity : GetComDataBit"
calls+=" : SetComBaudRate 9600 : SetComDataBit 8 : SetComParity N : SetComStopBit 1 : SetClientUSBActive False"
calls+=" : SetEcrModel NONE : SetEcrType NONE : SetShowDataInEuroCent False : SetEliminaCheckDigit False"
calls+=" : SetLogFilePath $h/SRW_LOG.TXT : SetErrorFilePath $h/SRW_ERR.TXT : SetOutputFilePath $h/SRW_OUT.TXT"
calls+=" : SetLogFilePath $h/SRW_LOG.TXT : OpenDevice 1 : GetDeviceStatus : ReadDeviceMatr"
calls+=" : SetFiscalDataFilePath $h/SRW_TOTFISCALI.TXT : GetDeviceFiscalData False"
calls+=" : SetVatsFilePath $h/SRW_TOTIVA.TXT : GetDeviceVATFile False"
calls+=" : SetDepartmentsFilePath $h/SRW_TOTREPARTI.TXT : GetDeviceDepartmentFile False"
calls+=" : SetPluFilePath $h/SRW_TOTPLU.TXT : GetDevicePluFile False"
calls+=" : SetPaymentsFilePath $h/SRW_TOTPAGAMENTI.TXT : GetDevicePaymentsFile False"
calls+=" : SetArticlesDataFilePath $h/SRW_ARTICOLI.TXT : DownloadArticlesFileFromEcr 1 False"
calls+=" : SetAzzFiscFilePath $h/SRW_FISC.TXT : DoDeviceReadFiscalReport False"
calls+=" : GetDeviceDGFE_forDates 01032024 05032024 : CloseDevice"

echo "A: ZUVNOLVA_HOME=$h ZUVNOLVA_COM1=emu: ZuvNolva"
echo "B: ZUVNOLVA_COM1=emu: zuvctl $calls"
ZUVNOLVA_HOME=$h ZUVNOLVA_COM1=emu: farm-bench -n "$runs" --timeout 300 \
  --vs "$bin/zuvctl $calls" -- "$bin/ZuvNolva" | tee "$home/report.txt"
awk '$1 == "A" && $2 == "wall" { a = $5 } $1 == "B" && $2 == "wall" { b = $5 }
  END {
    if (a == "" || b == "") { print "no wall medians in the report"; exit 1 }
    bound = 1.05 * b + 0.020
    printf "launcher: median wall %.3f s; the same driver calls through zuvctl %.3f s; ratio %.3f; bound 1.05 x %.3f + 0.020 = %.3f s: %s\n", a, b, a / b, b, bound, (a <= bound ? "within" : "OVER")
  }' "$home/report.txt"
