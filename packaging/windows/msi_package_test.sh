#!/bin/sh
# msi_package_test.sh WINE_RUN PREFIX PYTHON WINE_REGISTRY MSI OLDER_MSI WORKDIR SOURCE_DIR [SERVICE]
# The MSI as an integrator uses it, under wine64 in a new prefix PREFIX (a clean machine):
# 1. installs OLDER_MSI (the same product at an older version), then MSI, which replaces it;
# 2. checks the installed files, the data folder, the Start-menu shortcut and that the
#    installation is per machine; with SERVICE=yes (the tree builds zuvd), that zuvd.exe is
#    installed beside ZuvNolva.exe and runs from there;
# 3. creates the COM classes from the installed servers (VBScript) and runs the installed
#    ZuvNolva.exe once in automatic mode on the emulated register (emu:), as a host does;
# 4. uninstalls: no file, shortcut or registry key of the installation is left, the data folder
#    keeps the run's files;
# 5. registers the package's own servers at the same place with regsvr32 and compares what
#    their self-registration writes with what the MSI wrote.
set -u
wine_run=$1 prefix=$2 python=$3 tool=$4 msi=$5 older=$6 work=$7 source=$8 service=${9:-no}
failures=0
fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
# No menu entries or icons of the prefix's shortcuts in this machine's desktop.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
wine() { "$wine_run" "$prefix" "$@" </dev/null; }
# Wine writes the registry files when its server ends.
snapshot() {
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -w 2>/dev/null
  cp "$prefix/system.reg" "$work/$1.system.reg"
  cp "$prefix/user.reg" "$work/$1.user.reg"
}
product_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }'; }
# Whether the registry snapshot $1 (system) holds the key $2 (case-insensitive).
has_key() {
  "$python" -c 'import sys; sys.path.insert(0, sys.argv[1]); import wine_registry as w
sys.exit(0 if sys.argv[3].lower() in w.read_registry(sys.argv[2]) else 1)' "$(dirname "$tool")" "$work/$1.system.reg" "$2"
}

rm -rf "$prefix" "$work"
mkdir -p "$work"
drive=$prefix/drive_c
program_dir="$drive/Program Files/ZuvNolva"
data_dir="$drive/ProgramData/ZUVNOLVA"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall'

wine cmd /c exit >/dev/null 2>&1
snapshot clean

# 1. Install the older version, then this one over it.
wine msiexec /i "$(winpath "$older")" /qn /l*v "$(winpath "$work/install-older.log")" >/dev/null 2>&1 ||
  fail "msiexec /i $(basename "$older")"
snapshot older
has_key older "$uninstall_key\\$(product_code "$older")" || fail "the older version is not registered as installed"
wine msiexec /i "$(winpath "$msi")" /qn /l*v "$(winpath "$work/install.log")" >/dev/null 2>&1 ||
  fail "msiexec /i $(basename "$msi")"
snapshot installed
has_key installed "$uninstall_key\\$(product_code "$msi")" || fail "$(basename "$msi") is not registered as installed"
has_key installed "$uninstall_key\\$(product_code "$older")" && fail "the older version was not removed by the upgrade"

# 2. Files, data folder, shortcut, per machine. The shortcut goes to the installer's
# ProgramMenuFolder: the all-users Start menu on Windows; Wine 8 gives the user's here.
menu=$(tr -d '\r' <"$work/install.log" | sed -n 's/^Property(S): ProgramMenuFolder = C:\\//p' | head -n 1 | tr '\\' /)
shortcut="$drive/${menu}ZuvNolva.lnk"
for file in ZuvNolva.exe Zuv_WM_DLL.dll Corvix.ocx zuvnolva.ico README.md samples/NOLVACNF.INI; do
  [ -f "$program_dir/$file" ] || fail "not installed: $file"
done
for doc in "$source"/docs/*.md; do
  [ -f "$program_dir/docs/$(basename "$doc")" ] || fail "not installed: docs/$(basename "$doc")"
done
[ -e "$program_dir/NOLVACNF.INI" ] && fail "a NOLVACNF.INI beside ZuvNolva.exe would hide the host's own"
[ -d "$data_dir" ] || fail "no data folder $data_dir"
[ -n "$menu" ] && [ -f "$shortcut" ] || fail "no Start-menu shortcut ($shortcut)"
msiinfo export "$msi" Property | tr -d '\r' | grep -qx 'ALLUSERS	1' || fail "the package is not per machine (ALLUSERS)"
if [ "$service" = yes ]; then
  [ -f "$program_dir/zuvd.exe" ] || fail "not installed: zuvd.exe"
  "$wine_run" "$prefix" 'C:\Program Files\ZuvNolva\zuvd.exe' --help </dev/null >"$work/zuvd-help.log" 2>&1 ||
    { fail "the installed zuvd.exe --help"; cat "$work/zuvd-help.log"; }
fi

# 3. The servers from the installed place, and a run of the installed launcher.
sh "$source/com/tests/run_vbscript.sh" "$wine_run" "$prefix" "$(dirname "$tool")/installed_servers_test.vbs" \
  "$work/vbscript" || fail "the VBScript test of the installed servers"
printf '[PARAMETRIECR]\r\nCOM=1\r\n[CONFIGURAZIONE]\r\nTRACELOG=SI\r\nCONVERSIONEOUTPUTINSL=SI\r\n[DOWNLOAD]\r\nTIPODATI=REPARTI\r\n' \
  >"$data_dir/NOLVACNF.INI"
ZUVNOLVA_COM1=emu: "$wine_run" "$prefix" 'C:\Program Files\ZuvNolva\ZuvNolva.exe' </dev/null >"$work/zuvnolva.log" 2>&1
status=$?
[ "$status" -eq 0 ] || { fail "ZuvNolva.exe exit code $status"; cat "$work/zuvnolva.log"; }
if [ -f "$data_dir/ENDNOLVA.TXT" ]; then
  tr -d '\r' <"$data_dir/ENDNOLVA.TXT" >"$work/marker"
  cat "$work/marker"
  grep -qxF '1|REPORT_DOWN|REPARTI|OK|C:\ProgramData\ZUVNOLVA\SRW_TOTREPARTI.TXT' "$work/marker" ||
    fail "no REPARTI OK line in the end marker"
  [ "$(tail -n 1 "$work/marker")" = ENDNOLVA ] || fail "the end marker does not end with ENDNOLVA"
else
  fail "no end marker in the data folder"
fi

# 4. Uninstall.
wine msiexec /x "$(winpath "$msi")" /qn /l*v "$(winpath "$work/uninstall.log")" >/dev/null 2>&1 ||
  fail "msiexec /x $(basename "$msi")"
snapshot removed
for hive in system user; do
  if ! "$python" "$tool" leftover "$work/clean.$hive.reg" "$work/installed.$hive.reg" "$work/removed.$hive.reg" \
      --under Software >"$work/leftover.$hive"; then
    fail "registry entries the installation left ($hive.reg):"
    cat "$work/leftover.$hive"
  fi
done
[ -e "$program_dir" ] && { fail "files left in the program folder:"; find "$program_dir"; }
[ -e "$shortcut" ] && fail "the Start-menu shortcut is left"
for file in NOLVACNF.INI ENDNOLVA.TXT SRW_TOTREPARTI.TXT; do
  [ -f "$data_dir/$file" ] || fail "uninstalling removed the user's $file from the data folder"
done

# 5. Self-registration of the package's own servers at the installed place, against the MSI.
msiextract -C "$work/extracted" "$msi" >/dev/null || fail "msiextract"
mkdir -p "$program_dir"
cp "$work/extracted/ZuvNolva/Zuv_WM_DLL.dll" "$work/extracted/ZuvNolva/Corvix.ocx" "$program_dir/"
wine regsvr32 /s 'C:\Program Files\ZuvNolva\Zuv_WM_DLL.dll' >/dev/null 2>&1 || fail "regsvr32 Zuv_WM_DLL.dll"
wine regsvr32 /s 'C:\Program Files\ZuvNolva\Corvix.ocx' >/dev/null 2>&1 || fail "regsvr32 Corvix.ocx"
snapshot registered
if ! "$python" "$tool" compare "$work/clean.system.reg" "$work/installed.system.reg" \
    "$work/removed.system.reg" "$work/registered.system.reg" --folder 'C:\Program Files\ZuvNolva' >"$work/compare"; then
  fail "the MSI's registry rows differ from self-registration:"
  cat "$work/compare"
fi
wine regsvr32 /s /u 'C:\Program Files\ZuvNolva\Zuv_WM_DLL.dll' >/dev/null 2>&1
wine regsvr32 /s /u 'C:\Program Files\ZuvNolva\Corvix.ocx' >/dev/null 2>&1
WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null

if [ "$failures" -ne 0 ]; then
  printf '%s installer checks failed (logs and registry snapshots in %s)\n' "$failures" "$work"
  exit 1
fi
rm -rf "$prefix" "$work"
echo "$(basename "$msi") checked"
