#!/bin/sh
# harvest_registration.sh WINE_RUN PREFIX PYTHON WINE_REGISTRY GUID_NAMESPACE OUTDIR SERVER=FILE_ID...
# The MSI's registry rows of each COM server, read from its own self-registration: registers
# SERVER with regsvr32 in PREFIX (a Wine prefix of the build's own, created on first use),
# takes the values it wrote from the registry and unregisters it again. Writes
# OUTDIR/<FILE_ID without extension>.registry.wxs, a component of the folder INSTALLDIR whose
# rows name the installed file FILE_ID and its folder instead of the paths of this build.
set -eu
wine_run=$1 prefix=$2 python=$3 tool=$4 namespace=$5 out=$6
shift 6
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
wine() { "$wine_run" "$prefix" "$@" </dev/null >/dev/null 2>&1; }
# Wine writes the registry to system.reg when its server ends.
snapshot() {
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -w 2>/dev/null || true
  cp "$prefix/system.reg" "$1"
}

mkdir -p "$out"
for server; do
  dll=${server%%=*} id=${server#*=}
  name=${id%.*}
  module=$(winpath "$dll")
  wine regsvr32 /s /u "$module" || true  # what an interrupted earlier harvest left
  snapshot "$out/$name.before.reg"
  wine regsvr32 /s "$module" || { echo "regsvr32 $module failed" >&2; exit 1; }
  snapshot "$out/$name.after.reg"
  wine regsvr32 /s /u "$module" || true
  "$python" "$tool" wix "$out/$name.before.reg" "$out/$name.after.reg" --module "$module" --file-id "$id" \
    --component "$name.registry" --folder-property INSTALLDIR --guid-namespace "$namespace" -o "$out/$name.registry.wxs"
  rm -f "$out/$name.before.reg" "$out/$name.after.reg"
done
WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
