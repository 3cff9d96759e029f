#!/usr/bin/env bash
# demo.sh: builds everything (native preset) and shows how the launcher prepares a run: it
# runs `ZuvNolva --print-config` on the sample configuration samples/NOLVACNF.INI in a
# temporary program folder (ZUVNOLVA_HOME), once as the host starts it plain and once with
# command-line switches. Then the driver reaches a register, the emulator built into the kit
# (ZUVNOLVA_COM1=emu:), through zuvctl: open, status, serial number, the application control's
# own status request and X report, close. Nothing is deleted or written besides the temporary
# folder.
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
trap 'rm -rf "$home"' EXIT
cp samples/NOLVACNF.INI "$home/NOLVACNF.INI"

echo
echo "=== program folder: $home"
echo "=== configuration: samples/NOLVACNF.INI"
echo
echo "\$ ZuvNolva --print-config"
ZUVNOLVA_HOME=$home "$zuvnolva" --print-config

echo
echo "\$ ZuvNolva --print-config -E[download] -P[COM3] -I[articoli.txt]"
echo "  (forced download: automatic mode whatever the file says; port 3; input file in the data folder)"
ZUVNOLVA_HOME=$home "$zuvnolva" --print-config '-E[download]' '-P[COM3]' '-I[articoli.txt]' |
  grep -E '^(cmdFunctions|forceDownload|forcedMode|cmdPort|cmdInFile|ATTESAOKMANUALE)='

echo
echo "\$ ZuvNolva --print-config -C[MANCANTE.INI]   (after removing NOLVACNF.INI)"
rm "$home/NOLVACNF.INI"
set +e
ZUVNOLVA_HOME=$home "$zuvnolva" --print-config '-C[MANCANTE.INI]'
status=$?
set -e
echo "  exit code $status: start-up ends at once when no configuration file exists"
[ "$status" -eq 1 ]

echo
echo "=== the driver and the application control on the emulated register behind port 1"
zuvctl=$PWD/build/native/bin/zuvctl
echo "\$ ZUVNOLVA_COM1=emu: zuvctl SetDeviceDefaults DIR : OpenDevice 1 : GetDeviceStatus : ReadDeviceMatr \\"
echo "    : Corvix.DevOpen 1 : Corvix.App_GetStatus : Corvix.StampaRapportoX 10 : Corvix.DevClose : CloseDevice"
ZUVNOLVA_COM1=emu: "$zuvctl" SetDeviceDefaults "$home" : OpenDevice 1 : GetDeviceStatus : ReadDeviceMatr \
  : Corvix.DevOpen 1 : Corvix.App_GetStatus : Corvix.StampaRapportoX 10 : Corvix.DevClose : CloseDevice
echo "identification file written by OpenDevice ($home/DLLNOLVA_ID.TXT):"
tr -d '\r' <"$home/DLLNOLVA_ID.TXT" | sed 's/^/  /'

echo
echo "=== demo done"
