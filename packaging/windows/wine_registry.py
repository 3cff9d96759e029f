#!/usr/bin/env python3
"""The machine registry of a Wine prefix as data, and what changed between two states of it.

Wine keeps HKEY_LOCAL_MACHINE in <prefix>/system.reg (written when the wineserver exits). The
installer's build reads the keys self-registration of the COM servers writes from there and turns
them into the MSI's registry rows; its test compares what msiexec writes with what
self-registration writes, and checks that uninstalling leaves nothing of ours.

  wine_registry.py diff BEFORE.reg AFTER.reg [--under KEY]...
      prints the values and keys AFTER has and BEFORE has not (or has with other data), one per
      line as "KEY|NAME|TYPE|DATA" ("KEY|*key*||" for a new key without values), sorted.
  wine_registry.py wix BEFORE.reg AFTER.reg --module PATH --file-id ID --component ID
                       --folder-property DIR --guid-namespace GUID -o OUT.wxs
      writes a WiX fragment with the values that changed under Software\\Classes, the server's
      full path at registration (PATH) replaced by the installed file [#ID] and its folder by
      [DIR]; exit 1 when something cannot be carried over.
  wine_registry.py compare MSI_BEFORE MSI_AFTER SELF_BEFORE SELF_AFTER --folder PATH
      compares what an installation wrote under Software\\Classes (apart from the installer's
      own Installer keys) with what self-registration wrote; a folder path may end with a
      backslash on one side only (the installer's folder properties always do). Exit 1 when
      they differ, listing the differences.
  wine_registry.py leftover BEFORE.reg INSTALLED.reg REMOVED.reg --under KEY...
      lists what the installation added under KEY that is still there after removing it; exit 1
      when anything is.
"""
import argparse
import re
import sys
import uuid
from xml.sax.saxutils import quoteattr

REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ = 1, 2, 3, 4, 7
KEY_ONLY = "*key*"

_ESCAPES = {"\\": "\\", '"': '"', "n": "\n", "r": "\r", "t": "\t", "a": "\a", "b": "\b",
            "e": "\x1b", "f": "\f", "v": "\v"}


def _unescape(text, pos, end_char):
    """Reads an escaped Wine registry string from text[pos:] up to end_char; returns (string, index after)."""
    out = []
    while pos < len(text):
        c = text[pos]
        if c == end_char:
            return "".join(out), pos + 1
        if c != "\\":
            out.append(c)
            pos += 1
            continue
        pos += 1
        c = text[pos] if pos < len(text) else ""
        if c == "x":
            m = re.match(r"[0-9a-fA-F]{1,4}", text[pos + 1:])
            if m:
                out.append(chr(int(m.group(0), 16)))
                pos += 1 + len(m.group(0))
                continue
        m = re.match(r"[0-7]{1,3}", text[pos:])
        if m:
            out.append(chr(int(m.group(0), 8)))
            pos += len(m.group(0))
            continue
        out.append(_ESCAPES.get(c, c))
        pos += 1
    return "".join(out), pos


class Value:
    __slots__ = ("type", "data")

    def __init__(self, kind, data):
        self.type = kind
        self.data = data  # str for string types, bytes otherwise

    def __eq__(self, other):
        return self.type == other.type and self.data == other.data

    def text(self):
        if isinstance(self.data, str):
            return self.data.replace("\0", "\\0")
        if self.type == REG_DWORD and len(self.data) == 4:
            return str(int.from_bytes(self.data, "little"))
        return self.data.hex()


def _parse_data(text):
    if text.startswith('"'):
        s, _ = _unescape(text, 1, '"')
        return Value(REG_SZ, s)
    m = re.match(r"str\(([0-9a-fA-F]+)\):\"", text)
    if m:
        s, _ = _unescape(text, m.end(), '"')
        return Value(int(m.group(1), 16), s)
    if text.startswith("dword:"):
        return Value(REG_DWORD, int(text[6:14], 16).to_bytes(4, "little"))
    m = re.match(r"hex(?:\(([0-9a-fA-F]+)\))?:", text)
    if m:
        kind = int(m.group(1), 16) if m.group(1) else REG_BINARY
        digits = re.sub(r"[^0-9a-fA-F]", "", text[m.end():])
        raw = bytes.fromhex(digits)
        if kind in (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ):
            return Value(kind, raw.decode("utf-16-le", "replace").rstrip("\0") if kind != REG_MULTI_SZ
                         else raw.decode("utf-16-le", "replace"))
        return Value(kind, raw)
    raise ValueError("unknown registry data: " + text[:40])


def read_registry(path):
    """{lower-case key path: (key path, {lower-case name: (name, Value)})}; the default value has name ''."""
    keys = {}
    current = None
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i].rstrip("\r")
        i += 1
        if line.startswith("["):
            name, _ = _unescape(line, 1, "]")
            current = keys.setdefault(name.lower(), (name, {}))[1]
            continue
        if current is None or not line or line[0] in "#;":
            continue
        # Binary data goes on over lines ending in a backslash; a string's own backslashes are doubled.
        while line.endswith("\\") and i < len(lines):
            line = line[:-1] + lines[i].strip()
            i += 1
        if line.startswith("@="):
            name, rest = "", line[2:]
        elif line.startswith('"'):
            name, after = _unescape(line, 1, '"')
            if after >= len(line) or line[after] != "=":
                continue
            rest = line[after + 1:]
        else:
            continue
        current[name.lower()] = (name, _parse_data(rest))
    return keys


def changes(before, after, under=()):
    """The (key, name, Value) entries of `after` that `before` lacks or holds with other data; a key
    that is new and holds no value appears once with name KEY_ONLY and Value None."""
    prefixes = tuple(u.lower().rstrip("\\") for u in under)
    out = []
    for lkey, (key, values) in after.items():
        if prefixes and not any(lkey == p or lkey.startswith(p + "\\") for p in prefixes):
            continue
        old = before.get(lkey, (key, {}))[1]
        if lkey not in before and not values:
            out.append((key, KEY_ONLY, None))
        for lname, (name, value) in values.items():
            if lname not in old or old[lname][1] != value:
                out.append((key, name, value))
    out.sort(key=lambda e: (e[0].lower(), e[1].lower()))
    return out


def diff_lines(entries):
    for key, name, value in entries:
        if value is None:
            yield f"{key}|{KEY_ONLY}||"
        else:
            yield f"{key}|{name}|{value.type}|{value.text()}"


# Text of a value in an MSI Registry row: a formatted string, in which "[" and "]" start property
# references and a leading "#" marks a number.
def _msi_text(text):
    text = re.sub(r"[\[\]]", lambda m: "[\\" + m.group(0) + "]", text)
    return "#" + text if text.startswith("#") else text


def wix_fragment(entries, module_path, file_id, component_id, folder_property, guid_namespace):
    module_lower = module_path.lower()
    folder_lower = module_lower.rsplit("\\", 1)[0]
    rows = []
    for key, name, value in entries:
        if not key.lower().startswith("software\\classes\\"):
            raise SystemExit(f"self-registration wrote outside Software\\Classes: {key}")
        if value is None:
            raise SystemExit(f"self-registration created the key {key} without a value; "
                             "the MSI's Registry table writes values only")
        attrs = {"Root": "HKLM", "Key": key}
        if name:
            attrs["Name"] = name
        if value.type in (REG_SZ, REG_EXPAND_SZ):
            data = value.data
            if data.lower() == module_lower:
                text = f"[#{file_id}]"
            elif data.lower().rstrip("\\") == folder_lower:
                text = f"[{folder_property}]"
            elif module_lower in data.lower():
                raise SystemExit(f"{key} {name or '(Default)'} = {data}: the module path inside a longer text")
            else:
                text = _msi_text(data)
            attrs["Type"] = "string" if value.type == REG_SZ else "expandable"
            attrs["Value"] = text
        elif value.type == REG_DWORD:
            attrs["Type"] = "integer"
            attrs["Value"] = str(int.from_bytes(value.data, "little"))
        elif value.type == REG_BINARY:
            attrs["Type"] = "binary"
            attrs["Value"] = value.data.hex().upper()
        else:
            raise SystemExit(f"{key} {name}: registry type {value.type} not handled")
        rows.append(attrs)
    if not rows:
        raise SystemExit("self-registration wrote nothing")
    guid = str(uuid.uuid5(uuid.UUID(guid_namespace), component_id)).upper()
    out = ['<?xml version="1.0" encoding="utf-8"?>',
           "<!-- Generated from the server's self-registration by packaging/windows/wine_registry.py. -->",
           '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
           "  <Fragment>",
           '    <DirectoryRef Id="INSTALLDIR">',
           f'      <Component Id={quoteattr(component_id)} Guid="{guid}" Win64="yes">']
    for n, attrs in enumerate(rows):
        if n == 0:
            attrs["KeyPath"] = "yes"
        out.append("        <RegistryValue " + " ".join(f"{k}={quoteattr(v)}" for k, v in attrs.items()) + "/>")
    out += ["      </Component>", "    </DirectoryRef>", "  </Fragment>", "</Wix>"]
    return "\n".join(out) + "\n"


def compare(msi, self_registration, folder):
    """The lines of the two change lists that differ, marked "msi only" or "self-registration only"."""
    folder = folder.rstrip("\\").lower()

    def lines(entries):
        out = set()
        for key, name, value in entries:
            if key.lower().startswith("software\\classes\\installer\\"):
                continue
            if value is not None and isinstance(value.data, str) and value.data.lower().rstrip("\\") == folder:
                value = Value(value.type, value.data.rstrip("\\"))
            out.update(diff_lines([(key, name, value)]))
        return {line.lower(): line for line in out}

    a, b = lines(msi), lines(self_registration)
    return ([f"msi only: {a[k]}" for k in sorted(a.keys() - b.keys())] +
            [f"self-registration only: {b[k]}" for k in sorted(b.keys() - a.keys())])


def leftover(before, installed, removed, under):
    """What the installation added under `under` that is still in `removed` with the same data."""
    out = []
    for key, name, value in changes(before, installed, under):
        entry = removed.get(key.lower())
        if entry is None:
            continue
        if value is None:
            out.append(f"{key} (key)")
        elif name.lower() in entry[1] and entry[1][name.lower()][1] == value:
            out.append(f"{key}|{name}|{value.type}|{value.text()}")
    return out


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    d = sub.add_parser("diff")
    d.add_argument("before")
    d.add_argument("after")
    d.add_argument("--under", action="append", default=[])
    w = sub.add_parser("wix")
    w.add_argument("before")
    w.add_argument("after")
    w.add_argument("--module", required=True)
    w.add_argument("--file-id", required=True)
    w.add_argument("--component", required=True)
    w.add_argument("--folder-property", required=True)
    w.add_argument("--guid-namespace", required=True)
    w.add_argument("-o", "--output", required=True)
    c = sub.add_parser("compare")
    c.add_argument("msi_before")
    c.add_argument("msi_after")
    c.add_argument("self_before")
    c.add_argument("self_after")
    c.add_argument("--folder", required=True)
    lo = sub.add_parser("leftover")
    lo.add_argument("before")
    lo.add_argument("installed")
    lo.add_argument("removed")
    lo.add_argument("--under", action="append", required=True)
    args = parser.parse_args(argv)
    if args.command == "compare":
        classes = ["Software\\Classes"]
        found = compare(changes(read_registry(args.msi_before), read_registry(args.msi_after), classes),
                        changes(read_registry(args.self_before), read_registry(args.self_after), classes),
                        args.folder)
        for line in found:
            print(line)
        return 1 if found else 0
    if args.command == "leftover":
        found = leftover(read_registry(args.before), read_registry(args.installed), read_registry(args.removed),
                         args.under)
        for line in found:
            print(line)
        return 1 if found else 0
    before, after = read_registry(args.before), read_registry(args.after)
    if args.command == "diff":
        for line in diff_lines(changes(before, after, args.under)):
            print(line)
        return 0
    fragment = wix_fragment(changes(before, after, ["Software\\Classes"]), args.module, args.file_id,
                            args.component, args.folder_property, args.guid_namespace)
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(fragment)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
