#!/usr/bin/env bash
# demo.sh: builds everything (native preset) and does the launcher's main job on the register
# emulator built into the kit, as a host program does it: it writes NOLVACNF.INI into a
# temporary program folder (ZUVNOLVA_HOME), starts ZuvNolva with ZUVNOLVA_COM1 pointing at the
# emulator, and shows what the host finds afterwards: the exit code, the end marker
# ENDNOLVA.TXT, the trace log, the error journal and the head of each data file. The register
# image is saved (emu+save:), so the second run works on the register the first one changed.
# Functions whose driver procedure is not built yet read NOTOK. Nothing is written outside the
# temporary folder (kept when DEMO_KEEP=1).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

echo "=== build (native preset)"
jobs=$(nproc)
cmake --preset native >build-demo.log 2>&1 && cmake --build --preset native -j "$jobs" >>build-demo.log 2>&1 || {
  tail -n 40 build-demo.log
  echo "=== build FAILED (full log: build-demo.log)"
  exit 1
}

zuvnolva=$PWD/build/native/bin/ZuvNolva
home=$(mktemp -d "${TMPDIR:-/tmp}/zuvnolva-demo.XXXXXX")
if [ "${DEMO_KEEP:-0}" = 1 ]; then echo "=== keeping $home"; else trap 'rm -rf "$home"' EXIT; fi
crlf() { sed 's/$/\r/'; }

# What a host writes: downloads (departments converted to SL), an articles upload from the
# default load file, the electronic journal of today, and the daily closure (Z report).
crlf >"$home/NOLVACNF.INI" <<'INI'
[TIPOECR]
ECR=QUENTRA
MODEL=QUENTRA S1
NUMECR=1
[PARAMETRIECR]
COM=1
[CONFIGURAZIONE]
TRACELOG=SI
CONVERSIONEOUTPUTINSL=SI
[DOWNLOAD]
TIPODATI=TOTALIFISCALI
TIPODATI=IVA
TIPODATI=REPARTI
TIPODATI=PLU
TIPODATI=PAGAMENTI
TIPODATI=ARTICOLI
[UPLOAD]
TIPODATI=ARTICOLI
[FUNZIONI]
CHIUSURAFISCALE=SI
[GIORNALEELETTRONICO]
DFGEDATAINIZ=OGGI
DFGEDATAFINE=OGGI
INI
crlf >"$home/LOAD_ARTICOLI.TXT" <<'LOAD'
Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2|PriceLevel3|SingleItem
8001234567890|1|ACQUA NATURALE 1L|1|0,45|0,45|0,45|0
80012345|2|CAFFE' ESPRESSO|2|1,20|1,20|1,20|0
LOAD
cp emulator/images/default.json "$home/register.json"

show() {  # a file as the host reads it, CR LF shown as line ends
  if [ -f "$1" ]; then tr -d '\r' <"$1" | head -n "${2:-20}" | sed 's/^/    /'; else echo "    (no file)"; fi
}

run() {
  echo
  echo "\$ ZUVNOLVA_HOME=$home ZUVNOLVA_COM1=emu+save:$home/register.json ZuvNolva"
  set +e
  ZUVNOLVA_HOME=$home ZUVNOLVA_COM1=emu+save:$home/register.json "$zuvnolva"
  status=$?
  set -e
  echo "  exit code $status (0: every function OK; 3: a failure or a NOTOK)"
  echo "  ENDNOLVA.TXT:"
  show "$home/ENDNOLVA.TXT"
  echo "  trace log SRW_LOG.TXT (appended to by each run; this run's lines):"
  tr -d '\r' <"$home/SRW_LOG.TXT" | awk '/STATUS: START CONNECTION/ { n = 0 } { line[n++] = $0 } END { for (i = 0; i < n; i++) print "    " line[i] }'
  echo "  error journal SRW_ERR.TXT:"
  show "$home/SRW_ERR.TXT"
  tr -d '\r' <"$home/ENDNOLVA.TXT" | while IFS='|' read -r code name label result path; do
    [ -n "${path:-}" ] && [ -f "$path" ] || continue
    echo "  head of $path ($result):"
    show "$path" 5
  done
}

echo
echo "=== program and data folder: $home"
echo "=== configuration NOLVACNF.INI:"
show "$home/NOLVACNF.INI" 40

echo
echo "=== first run on the emulated register (image $home/register.json, saved at the end)"
run
echo
echo "=== second run: the same job on the register the first run changed"
run

echo
echo "\$ ZuvNolva --print-config -E[download] -P[COM3]   (the state a run starts from; writes nothing)"
ZUVNOLVA_HOME=$home "$zuvnolva" --print-config '-E[download]' '-P[COM3]' |
  grep -E '^(cmdFunctions|forceDownload|forcedMode|cmdPort|ATTESAOKMANUALE|uploadList)='

echo
echo "=== demo done"
