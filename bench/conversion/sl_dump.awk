# sl_dump.awk: the SL dump mapping written in gawk, the yardstick of run.sh.
#   gawk -v table=articles|departments|plu -f sl_dump.awk DOWNLOAD > SLDUMP
# Same records, same bytes as the driver's conversion for well-formed download files: records
# of the table's DataCode become RDUM lines, the amount in cents, CR LF line ends. Records the
# driver skips (unreadable amount or quantity, wrong field count) are skipped here too; the
# rarer readings of the first field (" 42", "042") are left out.
BEGIN {
  RS = "\r\n|\r|\n"
  FS = "|"
  if (table == "articles") { code = "42"; nf = 5; qf = 3; sf = 4; head = "RDUM,@B,N"; tail = ",B1,E,A1;" }
  else if (table == "departments") { code = "41"; nf = 6; qf = 4; sf = 5; head = "RDUM,@R,N"; tail = ",E,A1;" }
  else if (table == "plu") { code = "43"; nf = 6; qf = 4; sf = 5; head = "RDUM,@P,N"; tail = ",E,A1;" }
  else { print "sl_dump.awk: -v table=articles|departments|plu" > "/dev/stderr"; exit 2 }
  n = 0
}

function trim(s) {
  sub(/^ +/, "", s)
  sub(/ +$/, "", s)
  return s
}

# Amount "45,60" -> "4560"; "" when it is not an exact amount in the download's form.
function cents(s,    sign, units, dec, parts) {
  if (s !~ /^[+-]?([0-9]+|[0-9]*,[0-9]+)$/) return ""
  sign = ""
  if (s ~ /^[+-]/) { if (substr(s, 1, 1) == "-") sign = "-"; s = substr(s, 2) }
  split(s, parts, ",")
  units = parts[1]; dec = parts[2]
  if (length(dec) > 2) { if (substr(dec, 3) !~ /^0*$/) return ""; dec = substr(dec, 1, 2) }
  while (length(dec) < 2) dec = dec "0"
  sub(/^0+/, "", units)
  if (length(units) > 13) return ""
  s = units dec
  sub(/^0+/, "", s)
  if (s == "") return "0"
  return sign s
}

trim($1) == code {
  if (NF != nf) next
  q = trim($qf)
  if (q !~ /^[+-]?([0-9]+(,[0-9]*)?|,[0-9]+)$/) next
  v = cents(trim($sf))
  if (v == "") next
  if (q == "0") q = "0.000"
  gsub(/,/, ".", q)
  if (table == "articles") {
    b = trim($5)
    if (b == "") next
    gsub(/,/, ".", b)
    if (length(b) == 7 && substr(b, 1, 1) == "2") b = b "000000"
    printf "%s%d,C%s,Q%s,V%s%s\r\n", head, ++n, b, q, v, tail
  } else {
    idx = trim($6)
    if (idx !~ /^[+-]?([0-9]+(,[0-9]*)?|,[0-9]+)$/) next
    d = trim($3)
    gsub(/,/, ".", d)
    gsub(/,/, ".", idx)
    printf "%s%s,:%s,Q%s,V%s%s\r\n", head, idx, d, q, v, tail
  }
}
