#!/bin/sh
# deb_package_test.sh CPACK_CONFIG WORKDIR BASENAME [SERVICE]
# The Debian package as a user gets it: builds it with CPack into an emptied WORKDIR, checks
# that lintian finds neither errors nor warnings, that it holds only files of its own paths and
# a man page per program, and runs its programs from the package unpacked into a temporary
# root: zuvctl and a ZuvNolva transfer on the built-in register emulator (emu:). The unpacked
# libraries are found the way the installed ones are, through the library search path (the
# programs carry no RUNPATH). SERVICE=yes (the tree builds zuvd): the package also carries the
# service, its systemd unit (clean for systemd-analyze verify, not enabled or started) and its
# options as a conffile, and its postinst adds the service's user in group dialout.
set -u
config=$1 work=$2 base=$3 service=${4:-no}
failures=0
fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
if ! cpack -G DEB --config "$config" -B "$work/cpack" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb="$work/cpack/${base}_${arch}.deb"
if [ ! -f "$deb" ]; then
  ls "$work/cpack"
  echo "FAIL: no package $deb"
  exit 1
fi
echo "package: $deb"

# lintian: no error and no warning (deliberate exceptions are in the package's override file).
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
  fail "lintian:"
  cat "$work/lintian.log"
fi

# Only the package's own paths.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' | grep -v '/$' >"$work/files"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
own_paths="^/usr/bin/[^/]+$|^/usr/lib/$multiarch/lib[^/]+\.so\.[0-9.]+$|^/usr/share/(doc|lintian/overrides)/zuvnolva(/.*)?$|^/usr/share/man/man1/[^/]+\.1\.gz$"
[ "$service" = yes ] && own_paths="$own_paths|^/lib/systemd/system/zuvd\.service$|^/etc/zuvnolva/zuvd\.conf$"
grep -v -E "$own_paths" "$work/files" >"$work/stray" && { fail "files outside the package's paths:"; cat "$work/stray"; }

root="$work/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
for program in ZuvNolva zuvctl zuvemu; do
  [ -x "$root/usr/bin/$program" ] || fail "no /usr/bin/$program"
done
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  [ -f "$root/usr/share/man/man1/$name.1.gz" ] || fail "no man page for $name"
  if readelf -d "$program" | grep -q -E 'RPATH|RUNPATH'; then fail "$name carries a RUNPATH"; fi
done
for library in Zuv_WM_DLL Corvix; do
  ls "$root/usr/lib/$multiarch/lib$library.so".* >/dev/null 2>&1 || fail "no lib$library.so in /usr/lib/$multiarch"
done
[ -f "$root/usr/share/doc/zuvnolva/examples/NOLVACNF.INI" ] || fail "no sample NOLVACNF.INI"

if [ "$service" = yes ]; then
  [ -x "$root/usr/bin/zuvd" ] || fail "no /usr/bin/zuvd"
  unit="$root/lib/systemd/system/zuvd.service"
  conf="$root/etc/zuvnolva/zuvd.conf"
  [ -f "$unit" ] || fail "no systemd unit /lib/systemd/system/zuvd.service"
  [ -f "$conf" ] || fail "no /etc/zuvnolva/zuvd.conf"
  dpkg-deb -I "$deb" conffiles 2>/dev/null | grep -qxF /etc/zuvnolva/zuvd.conf || fail "/etc/zuvnolva/zuvd.conf is not a conffile"
  # The unit reads its options from the conffile, which sets them.
  grep -qxF 'EnvironmentFile=/etc/zuvnolva/zuvd.conf' "$unit" || fail "the unit does not read /etc/zuvnolva/zuvd.conf"
  grep -qxF 'ExecStart=/usr/bin/zuvd $ZUVD_OPTIONS' "$unit" || fail "the unit does not start zuvd with \$ZUVD_OPTIONS"
  grep -q '^ZUVD_OPTIONS="--listen 127\.0\.0\.1:[0-9]* --data /var/lib/zuvd --register [a-z0-9-]*=[^ "]*"$' "$conf" ||
    fail "zuvd.conf sets no ZUVD_OPTIONS of the form --listen 127.0.0.1:PORT --data /var/lib/zuvd --register ID=PORT"
  grep -qxF 'User=zuvd' "$unit" && grep -qxF 'SupplementaryGroups=dialout' "$unit" ||
    fail "the unit does not run as user zuvd in group dialout"
  # systemd-analyze verify on the unit as installed, with the program's path in the unpacked root.
  mkdir -p "$work/unit"
  sed "s|^ExecStart=/usr/bin/zuvd|ExecStart=$root/usr/bin/zuvd|" "$unit" >"$work/unit/zuvd.service"
  if ! SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no "$work/unit/zuvd.service" >"$work/verify.log" 2>&1 ||
     [ -s "$work/verify.log" ]; then
    fail "systemd-analyze verify zuvd.service:"
    cat "$work/verify.log"
  fi
  # Nothing enables or starts the service: no unit links, and no maintainer script calls systemd.
  dpkg-deb -R "$deb" "$work/control" || fail "dpkg-deb -R"
  for script in preinst postinst prerm postrm; do
    [ -f "$work/control/DEBIAN/$script" ] || continue
    grep -q -E 'systemctl|deb-systemd-(helper|invoke)|invoke-rc\.d' "$work/control/DEBIAN/$script" &&
      fail "the $script enables or starts the service"
  done
  # The postinst with stand-ins for getent and adduser: it adds the system user zuvd (group zuvd)
  # and puts it in group dialout.
  fake="$work/fakebin"
  mkdir -p "$fake"
  printf '#!/bin/sh\nexit 2\n' >"$fake/getent"
  printf '#!/bin/sh\necho "$*" >>"%s/adduser.calls"\n' "$work" >"$fake/adduser"
  chmod +x "$fake/getent" "$fake/adduser"
  rm -f "$work/adduser.calls"
  PATH="$fake:$PATH" sh "$work/control/DEBIAN/postinst" configure || fail "postinst configure failed"
  grep -q -- '--system .*--group .*zuvd$' "$work/adduser.calls" 2>/dev/null || fail "postinst adds no system user zuvd"
  grep -q 'zuvd dialout$' "$work/adduser.calls" 2>/dev/null || fail "postinst does not put zuvd in group dialout"
  dpkg-deb -f "$deb" Depends | grep -q 'adduser' || fail "the package does not depend on adduser"
fi

# The unpacked programs with the unpacked libraries only.
export LD_LIBRARY_PATH="$root/usr/lib/$multiarch"
unset ZUVNOLVA_HOME ZUVNOLVA_COM1 ZUVNOLVA_MESSAGES
if LC_ALL=C ldd "$root/usr/bin/ZuvNolva" | grep -q 'not found'; then
  fail "ZuvNolva has unresolved libraries:"
  ldd "$root/usr/bin/ZuvNolva"
fi
LC_ALL=C ldd "$root/usr/bin/ZuvNolva" | grep -q "$root/usr/lib/$multiarch/libZuv_WM_DLL.so" ||
  fail "ZuvNolva does not load the packaged libZuv_WM_DLL"

data="$work/data"
mkdir -p "$data"
out=$(ZUVNOLVA_COM1=emu: "$root/usr/bin/zuvctl" SetDeviceDefaults "$data" : GetDeviceVersion : OpenDevice 1 : \
  ReadDeviceMatr : CloseDevice 2>&1)
printf '%s\n' "$out"
for want in 'GetDeviceVersion=Zuv_WM_DLL versione "Varnholt Quentra" - Rel.: 1.0.0.2' 'OpenDevice=True' 'CloseDevice=True'; do
  printf '%s\n' "$out" | grep -qxF "$want" || fail "zuvctl: no line '$want'"
done
printf '%s\n' "$out" | grep -q '^ReadDeviceMatr=..*' || fail "zuvctl: no serial number"

# A host's run: departments converted to SL, in a program folder of the host's (ZUVNOLVA_HOME),
# which on Linux is also the data folder.
home="$work/home"
mkdir -p "$home"
printf '[PARAMETRIECR]\r\nCOM=1\r\n[CONFIGURAZIONE]\r\nTRACELOG=SI\r\nCONVERSIONEOUTPUTINSL=SI\r\n[DOWNLOAD]\r\nTIPODATI=REPARTI\r\nTIPODATI=IVA\r\n' \
  >"$home/NOLVACNF.INI"
ZUVNOLVA_HOME="$home" ZUVNOLVA_COM1=emu: "$root/usr/bin/ZuvNolva" </dev/null >"$work/zuvnolva.log" 2>&1
status=$?
[ "$status" -eq 0 ] || { fail "ZuvNolva exit code $status"; cat "$work/zuvnolva.log"; }
marker="$home/ENDNOLVA.TXT"
if [ -f "$marker" ]; then
  tr -d '\r' <"$marker" >"$work/marker"
  cat "$work/marker"
  grep -qxF "1|REPORT_DOWN|REPARTI|OK|$home/SRW_TOTREPARTI.TXT" "$work/marker" || fail "no REPARTI OK line in the end marker"
  grep -qxF "2|REPORT_DOWN|IVA|OK|$home/SRW_TOTIVA.TXT" "$work/marker" || fail "no IVA OK line in the end marker"
  [ "$(tail -n 1 "$work/marker")" = ENDNOLVA ] || fail "the end marker does not end with ENDNOLVA"
  [ -s "$home/SRW_TOTREPARTI.TXT" ] || fail "no SL departments file"
else
  fail "no end marker $marker"
fi

"$root/usr/bin/zuvemu" --help >/dev/null 2>&1 || fail "zuvemu --help"
if [ "$service" = yes ]; then
  "$root/usr/bin/zuvd" --help >/dev/null 2>&1 || fail "zuvd --help"
  # The unpacked zuvd with the options of the packaged zuvd.conf, its data folder and port moved
  # into the test's folder: it starts (its ready line "listening on HOST:PORT") and serves the
  # registers the file names.
  options=$(sed -n 's/^ZUVD_OPTIONS="\(.*\)"$/\1/p' "$root/etc/zuvnolva/zuvd.conf" |
    sed "s|--data /var/lib/zuvd|--data $work/zuvd-data|; s|--listen 127\.0\.0\.1:[0-9]*|--listen 127.0.0.1:0|")
  # shellcheck disable=SC2086 # the options are words, as systemd splits them
  python3 - "$root/usr/bin/zuvd" $options <<'PY' || fail "zuvd with the options of zuvd.conf ($options)"
import json, re, subprocess, sys, urllib.request
args = sys.argv[1:]
ids = sorted(a.split("=", 1)[0] for k, a in zip(args, args[1:]) if k == "--register")
proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
try:
    line = proc.stdout.readline()
    m = re.search(r"listening on \S*:(\d+)", line)
    if not m:
        sys.exit("zuvd did not start: %r, exit code %s" % (line, proc.wait()))
    with urllib.request.urlopen("http://127.0.0.1:%s/api/v1/registers" % m.group(1)) as r:
        served = sorted(x["id"] for x in json.load(r))
    if served != ids:
        sys.exit("zuvd serves %s, zuvd.conf names %s" % (served, ids))
finally:
    proc.terminate()
    proc.wait()
PY
fi

if [ "$failures" -ne 0 ]; then
  printf '%s package checks failed\n' "$failures"
  exit 1
fi
rm -rf "$root"
echo "package $deb checked"
