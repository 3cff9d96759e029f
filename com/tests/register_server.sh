#!/bin/sh
# register_server.sh WINE_RUN PREFIX DLL LIBID CLSID=PROGID...
# Self-registration of a COM server under wine64: unregisters DLL with regsvr32 and checks that
# its keys are gone, then registers it and checks every key a client relies on. Leaves DLL
# registered in PREFIX for the tests that follow.
set -u
wine_run=$1 prefix=$2 dll=$3 libid=$4
shift 4
windll="Z:$(printf '%s' "$dll" | tr / '\\')"
failures=0

fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}

regsvr32() {  # [/u]
  "$wine_run" "$prefix" regsvr32 /s "$@" "$windll" </dev/null || fail "regsvr32 $* $windll"
}

# The registry trees of the server, as "KEY|NAME|DATA" lines (NAME empty for the default
# value, "*key*" for the key itself), read with one Wine process.
dump() {
  set -- "HKCR\\TypeLib\\$libid" /s
  for class in $classes; do
    set -- "$@" "&" reg query "HKCR\\CLSID\\${class%%=*}" /s "&" reg query "HKCR\\${class#*=}" /s
  done
  "$wine_run" "$prefix" cmd /c reg query "$@" </dev/null 2>/dev/null | tr -d '\r' | awk '
    /^HKEY_/ { key = $0; sub(/^HKEY_CLASSES_ROOT/, "HKCR", key); print key "|*key*|"; next }
    /^    [^ ].*    REG_SZ    / {
      split($0, part, /    /)
      name = part[2] == "(Default)" ? "" : part[2]
      data = substr($0, index($0, "REG_SZ    ") + 10)
      print key "|" name "|" data
    }'
}

classes="$*"
expect_value() {  # KEY NAME WANTED
  got=$(printf '%s\n' "$tree" | K=$1 N=$2 awk -F'|' 'toupper($1) == toupper(ENVIRON["K"]) && $2 == ENVIRON["N"] { print $3 }')
  if [ "$(printf '%s' "$got" | tr a-z A-Z)" != "$(printf '%s' "$3" | tr a-z A-Z)" ]; then
    fail "$1 ${2:-(Default)} = '$got', expected '$3'"
  fi
}

regsvr32 /u
tree=$(dump)
if [ -n "$tree" ]; then
  fail "keys left after unregistering:"
  printf '%s\n' "$tree"
fi

regsvr32
tree=$(dump)
for class in $classes; do
  clsid=${class%%=*} progid=${class#*=}
  expect_value "HKCR\\CLSID\\$clsid" "" "$progid"
  expect_value "HKCR\\CLSID\\$clsid\\InprocServer32" "" "$windll"
  expect_value "HKCR\\CLSID\\$clsid\\InprocServer32" ThreadingModel Apartment
  expect_value "HKCR\\CLSID\\$clsid\\ProgID" "" "$progid"
  expect_value "HKCR\\CLSID\\$clsid\\TypeLib" "" "$libid"
  expect_value "HKCR\\$progid\\CLSID" "" "$clsid"
done
expect_value "HKCR\\TypeLib\\$libid\\1.0\\0\\win64" "" "$windll"

if [ "$failures" -ne 0 ]; then
  printf '%s registration checks failed\n' "$failures"
  exit 1
fi
printf 'registration of %s checked\n' "$dll"
