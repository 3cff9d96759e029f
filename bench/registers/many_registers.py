#!/usr/bin/env python3
"""many_registers.py: many registers from one PC. Starts COUNT zuvemu instances on TCP, paced at
BAUD (each byte held for its wire time), and COUNT ZuvNolva runs at once, each with its own data
folder and register, all doing the same job (downloads of every table of a register with a
large article table, and an article upload). Prints per run its wall time, its wire-time bound
(bytes on the wire x 10 / baud, from zuvemu's count), their ratio (target <= 1.15), the run's CPU
time as a share of its wall time (target < 5%), and whether its files equal those of a single
run made alone first (no interference). Also the machine's load, since the machine may be shared.

Exit status: 0 when every run is within both targets and equals the single run; 1 otherwise.
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
DEFAULT_IMAGE = SOURCE / "emulator" / "images" / "default.json"

CONFIG = """[PARAMETRIECR]
COM=1
BAUDRATE={baud}
[DOWNLOAD]
TIPODATI=TOTALIFISCALI
TIPODATI=IVA
TIPODATI=REPARTI
TIPODATI=PLU
TIPODATI=PAGAMENTI
TIPODATI=ARTICOLI
[UPLOAD]
TIPODATI=ARTICOLI
"""


def make_image(articles, uploads):
    """The default image with `articles` articles that have sales totals; and a load file of
    `uploads` new articles."""
    img = json.loads(DEFAULT_IMAGE.read_text())
    recs = img["articles"]["records"]
    for i in range(articles):
        recs.append({"barcode": "80088%08d" % i, "barcode_type": 1, "description": "ARTICOLO BENCH %05d" % i,
                     "department": 1 + i % 5, "prices": [round(1 + (i % 97) * 0.11, 2), 0, 0], "single_item": 0,
                     "quantity": float(1 + i % 13), "amount": round((1 + i % 13) * (1 + (i % 97) * 0.11), 2)})
    img["articles"]["size"] = max(img["articles"]["size"], len(recs) + uploads + 10)
    lines = ["Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2|PriceLevel3|SingleItem"]
    for i in range(uploads):
        lines.append("80077%08d|1|NUOVO ARTICOLO %05d|%d|%d,%02d|0|0|0" % (i, i, 1 + i % 5, 1 + i % 9, i % 100))
    return json.dumps(img), "".join(l + "\r\n" for l in lines)


def prepare(folder, baud, image_text, load_text):
    home = folder / "home"
    home.mkdir(parents=True)
    (home / "NOLVACNF.INI").write_bytes(CONFIG.format(baud=baud).replace("\n", "\r\n").encode())
    (home / "LOAD_ARTICOLI.TXT").write_bytes(load_text.encode())
    (folder / "register.json").write_text(image_text)
    return home


def start_register(bindir, folder, baud):
    cmd = [str(bindir / "zuvemu"), str(folder / "register.json"), "--listen", "127.0.0.1:0", "--pace",
           "--baud", str(baud), "--save", str(folder / "after.json")]
    log = open(folder / "zuvemu.err", "w")
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=log, text=True)
    ready = proc.stdout.readline().strip()
    m = re.match(r"zuvemu: ready on (tcp:\S+)", ready)
    if not m:
        proc.kill()
        raise SystemExit(f"many_registers.py: zuvemu did not start in {folder}: {ready}")
    return proc, log, m.group(1)


def wire_bytes(folder):
    text = (folder / "zuvemu.err").read_text()
    m = re.search(r"zuvemu: (\d+) bytes received, (\d+) sent", text)
    if not m:
        raise SystemExit(f"many_registers.py: no byte count from zuvemu in {folder}: {text}")
    return int(m.group(1)) + int(m.group(2))


def outputs(home):
    """The files the run left for the host, by name; the end marker with the data folder taken out."""
    files = {}
    for p in sorted(home.iterdir()):
        if p.name in ("NOLVACNF.INI", "LOAD_ARTICOLI.TXT") or not p.is_file() or p.name.endswith(".LCK"):
            continue
        data = p.read_bytes()
        if p.name == "ENDNOLVA.TXT":
            data = data.replace(str(home).encode(), b"HOME")
        files[p.name] = data
    return files


def run_all(bindir, work, count, baud, image_text, load_text, label):
    """COUNT registers and COUNT runs at once; per run (wall s, cpu s, wire bytes, exit, files)."""
    folders, regs = [], []
    for i in range(count):
        f = work / f"{label}-{i:02d}"
        home = prepare(f, baud, image_text, load_text)
        proc, log, target = start_register(bindir, f, baud)
        folders.append((f, home))
        regs.append((proc, log, target))
    runs = []
    for (f, home), (_, _, target) in zip(folders, regs):
        env = dict(os.environ, ZUVNOLVA_HOME=str(home), ZUVNOLVA_COM1=target, ZUVNOLVA_MESSAGES="stderr")
        out = open(f / "zuvnolva.out", "w")
        runs.append((time.monotonic(), subprocess.Popen([str(bindir / "ZuvNolva")], env=env, stdout=out,
                                                        stderr=subprocess.STDOUT)))
    results = {}
    pending = {p.pid: (i, t0) for i, (t0, p) in enumerate(runs)}
    while pending:
        pid, status, usage = os.wait4(-1, 0)
        if pid not in pending:
            continue
        i, t0 = pending.pop(pid)
        results[i] = (time.monotonic() - t0, usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status))
    emu_cpu = 0.0
    for proc, log, _ in regs:
        proc.send_signal(signal.SIGTERM)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        emu_cpu += usage.ru_utime + usage.ru_stime
        log.close()
    rows = []
    for i, (f, home) in enumerate(folders):
        wall, cpu, rc = results[i]
        rows.append({"wall": wall, "cpu": cpu, "bytes": wire_bytes(f), "exit": rc, "files": outputs(home)})
    return rows, emu_cpu


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--bin", default=str(SOURCE / "build" / "native" / "bin"), help="folder of ZuvNolva and zuvemu")
    ap.add_argument("--count", type=int, default=16, help="registers and runs at once")
    ap.add_argument("--baud", type=int, default=115200)
    ap.add_argument("--articles", type=int, default=1500, help="articles with totals in each register")
    ap.add_argument("--uploads", type=int, default=200, help="articles in the load file")
    ap.add_argument("--keep", action="store_true", help="keep the working folder")
    args = ap.parse_args()
    bindir = Path(args.bin)
    for name in ("ZuvNolva", "zuvemu"):
        if not (bindir / name).is_file():
            raise SystemExit(f"many_registers.py: {bindir / name}: not found")
    work = Path(tempfile.mkdtemp(prefix="zuv-registers."))
    image_text, load_text = make_image(args.articles, args.uploads)

    load_before = os.getloadavg()
    alone, _ = run_all(bindir, work, 1, args.baud, image_text, load_text, "alone")
    ref = alone[0]
    print(f"alone: wall {ref['wall']:.2f} s, wire bound {ref['bytes'] * 10 / args.baud:.2f} s "
          f"({ref['bytes']} bytes at {args.baud} baud), cpu {ref['cpu']:.2f} s, exit {ref['exit']}")
    if ref["exit"] != 0:
        print("the single run did not read OK throughout; see", work)
        return 1
    start = time.monotonic()
    rows, emu_cpu = run_all(bindir, work, args.count, args.baud, image_text, load_text, "run")
    total = time.monotonic() - start
    load_after = os.getloadavg()

    print(f"{args.count} registers at {args.baud} baud (paced), {args.count} runs at once; machine: "
          f"{os.cpu_count()} cores, load average before {load_before[0]:.2f} {load_before[1]:.2f}, "
          f"after {load_after[0]:.2f} {load_after[1]:.2f}")
    print(f"{'run':>4} {'wall s':>8} {'bound s':>8} {'ratio':>6} {'cpu s':>7} {'cpu %':>6} {'exit':>4}  same as alone")
    ok = True
    for i, r in enumerate(rows):
        bound = r["bytes"] * 10 / args.baud
        ratio = r["wall"] / bound
        share = 100 * r["cpu"] / r["wall"]
        diff = sorted(k for k in set(r["files"]) | set(ref["files"]) if r["files"].get(k) != ref["files"].get(k))
        same = "yes" if not diff else "NO: " + ", ".join(diff)
        good = ratio <= 1.15 and share < 5 and not diff and r["exit"] == 0
        ok = ok and good
        print(f"{i:>4} {r['wall']:>8.2f} {bound:>8.2f} {ratio:>6.3f} {r['cpu']:>7.3f} {share:>6.2f} {r['exit']:>4}  "
              f"{same}{'' if good else '   <-- over target'}")
    print(f"all {args.count} runs done in {total:.2f} s; zuvemu CPU in all {emu_cpu:.2f} s; targets: ratio <= 1.15, "
          f"cpu < 5%: {'met' if ok else 'NOT met'}")
    if args.keep or not ok:
        print("working folder:", work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
