#!/usr/bin/env python3
"""soak.py: whole ZuvNolva runs against zuvemu over a faulty TCP line, runs killed at random
points, and the host's repeats, checked against fault-free reference runs (docs/soak.md).

A job is what a shop's host does once a day: start ZuvNolva for the downloads of every table, an
article upload, the Z report and the electronic journal, and start it again while the Z report
did not read OK (NOTOK, or the run was killed), until it does; after two whole runs the host asks
for the Z report alone. Every job has its own seed; the
register's line faults, the hang-up point and the kills of all its runs follow from it, so
`soak.py --replay SEED` repeats a job exactly as far as the line's timing allows.

The register is one zuvemu per run, started on the state the previous run left (its --save
image) and listening on TCP: a hang-up ends a connection, and the register, still on, serves
the next one, as a real register whose cable was pulled and put back.

Exit status: 0 when nothing was lost, duplicated or wrong and no run hung (jobs whose Z report
never read OK are listed and do not count); 1 otherwise; 2 bad use.
"""
import argparse
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor, as_completed
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
DEFAULT_IMAGE = SOURCE / "emulator" / "images" / "default.json"

# The host's job. The journal range lies before today's date, so that the Z report's own
# document (dated today) does not enter the journal file and each file depends only on the
# register's state when the run starts.
HEADER = """[TIPOECR]
ECR=QUENTRA
MODEL=QUENTRA S1
NUMECR=1
[PARAMETRIECR]
COM=1
[CONFIGURAZIONE]
TRACELOG=SI
"""
CONFIG = HEADER + """[DOWNLOAD]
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
DFGEDATAINIZ=01032024
DFGEDATAFINE=05032024
"""

# A host's repeat that asks for the Z report alone (the day's downloads are in).
CONFIG_Z_ONLY = HEADER + """[FUNZIONI]
CHIUSURAFISCALE=SI
"""

# Downloads whose totals the register clears once they are in the file: end-marker label ->
# (image table, record key).
CLEARING_DOWNLOADS = {
    "REPARTI": ("departments", "number"),
    "PLU": ("plus", "number"),
    "ARTICOLI": ("articles", "barcode"),
}
Z_CODE = "300"
UPLOAD_CODE = "106"
OUTPUT_FILE = re.compile(r"^(SRW_.*\.TXT|DFGE_.*\.txt|ENDNOLVA\.TXT)$")


def load_records(rng_count=24):
    """The article load file: new articles, one change of an article the register has, and two
    records the register refuses (a description over 24 characters, a price it cannot read)."""
    lines = ["Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2|PriceLevel3|SingleItem"]
    records = []
    for i in range(rng_count):
        barcode = "80099%08d" % (1000 + i)
        rec = {"barcode": barcode, "barcode_type": 1, "description": "SOAK ART %03d" % i,
               "department": 1 + i % 5, "prices": [100 + i * 7, 90 + i, 0], "single_item": i % 2}
        records.append(rec)
    records.append({"barcode": "8001234567890", "barcode_type": 1, "description": "ACQUA NAT. 1,5L SOAK",
                    "department": 2, "prices": [49, 45, 0], "single_item": 0})
    for rec in records:
        p = rec["prices"]
        lines.append("%s|%d|%s|%d|%s|%s|%s|%d" % (rec["barcode"], rec["barcode_type"], rec["description"],
                                                 rec["department"], cents(p[0]), cents(p[1]), cents(p[2]),
                                                 rec["single_item"]))
        rec["line"] = lines[-1]
    bad = ["80099990000001|1|UNA DESCRIZIONE DECISAMENTE TROPPO LUNGA|1|1,00|0|0|0",
           "80099990000002|1|PREZZO ERRATO|1|1.000,00|0|0|0"]
    for line in bad:
        lines.append(line)
        records.append({"barcode": line.split("|")[0], "line": line, "refused": True})
    return "".join(l + "\r\n" for l in lines), records


def cents(value):
    return "%d,%02d" % (value // 100, value % 100)


def to_cents(euros):
    return int(round(float(euros) * 100))


def crlf(text):
    return text.replace("\n", "\r\n")


class Tools:
    def __init__(self, bindir):
        self.zuvnolva = Path(bindir) / "ZuvNolva"
        self.zuvemu = Path(bindir) / "zuvemu"
        for p in (self.zuvnolva, self.zuvemu):
            if not p.is_file():
                raise SystemExit(f"soak.py: {p}: not found (build ZuvNolva and zuvemu first)")


def end_marker(path):
    """(entries, complete): entries as [code, name, label, result, path]; complete when the last
    line is ENDNOLVA."""
    if not path.is_file():
        return None, False
    lines = path.read_bytes().decode("cp1252").split("\r\n")
    if lines and lines[-1] == "":
        lines.pop()
    complete = bool(lines) and lines[-1] == "ENDNOLVA"
    entries = [(l.split("|") + [""] * 5)[:5] for l in lines[:-1 if complete else None] if l]
    return entries, complete


def prepare_home(home, load_text, config=CONFIG):
    home.mkdir(parents=True, exist_ok=True)
    (home / "NOLVACNF.INI").write_bytes(crlf(config).encode("cp1252"))
    (home / "LOAD_ARTICOLI.TXT").write_bytes(load_text.encode("cp1252"))


def collect(home, dest):
    """Moves what the run left for the host (its data files, journals, end marker) out of the
    data folder, as a host picks them up; anything else the program keeps there stays."""
    dest.mkdir(parents=True, exist_ok=True)
    for p in home.iterdir():
        if p.is_file() and OUTPUT_FILE.match(p.name):
            shutil.move(str(p), dest / p.name)


class Reference:
    """Fault-free runs on the emulator inside ZuvNolva (emu+save:), one per register state and
    configuration seen. Jobs running side by side share it; each run is made once."""

    def __init__(self, tools, work, load_text):
        self.tools, self.work, self.load_text = tools, work, load_text
        self.cache = {}
        self.lock = threading.Lock()
        self.key_locks = {}

    def get(self, state_text, config=CONFIG):
        key = hashlib.sha256((config + "\0" + state_text).encode()).hexdigest()[:16]
        with self.lock:
            key_lock = self.key_locks.setdefault(key, threading.Lock())
        with key_lock:
            if key not in self.cache:
                self.cache[key] = self.make(key, state_text, config)
            return self.cache[key]

    def make(self, key, state_text, config):
        d = self.work / ("ref-" + key)
        shutil.rmtree(d, ignore_errors=True)
        home = d / "home"
        prepare_home(home, self.load_text, config)
        (d / "state.json").write_text(state_text)
        env = dict(os.environ, ZUVNOLVA_HOME=str(home), ZUVNOLVA_COM1="emu+save:" + str(d / "state.json"),
                   ZUVNOLVA_MESSAGES="stderr")
        start = time.monotonic()
        r = subprocess.run([str(self.tools.zuvnolva)], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, timeout=300)
        took = time.monotonic() - start
        collect(home, d / "out")
        entries, complete = end_marker(d / "out" / "ENDNOLVA.TXT")
        if not complete:
            raise SystemExit(f"soak.py: the reference run in {d} wrote no end marker (exit {r.returncode}): "
                             f"{r.stderr.decode(errors='replace')}")
        files = {}
        for code, name, label, result, path in entries:
            if result == "OK" and path and name in ("REPORT_DOWN", "REPORT_DGFE"):
                files[Path(path.replace("\\", "/")).name] = (d / "out" / Path(path).name).read_bytes()
        return {"files": files, "entries": entries, "seconds": took,
                "post": json.loads((d / "state.json").read_text())}


def table_records(state, table, key):
    return {str(r[key]): r for r in state[table]["records"]}


def applied(rec, articles):
    """True when the register's article table holds the load record with the values of its line."""
    reg = next((a for a in articles if a["barcode"] == rec["barcode"]), None)
    return reg is not None and reg["description"] == rec["description"] and \
        reg["department"] == rec["department"] and reg["barcode_type"] == rec["barcode_type"] and \
        [to_cents(p) for p in reg["prices"]] == rec["prices"] and reg["single_item"] == rec["single_item"]


def all_ok(entries, reference_entries):
    """True when the run's end marker has the fault-free run's functions, in its order, each
    reading OK."""
    return [(e[0], e[2]) for e in entries] == [(e[0], e[2]) for e in reference_entries] and \
        all(e[3] == "OK" for e in entries)


def has_totals(rec):
    return to_cents(rec.get("amount", 0)) != 0 or int(round(float(rec.get("quantity", 0)) * 1000)) != 0


class Counts:
    def __init__(self):
        self.jobs = self.runs = self.faults = self.hangups = self.killed = self.terminated = 0
        self.lost = self.duplicated = self.wrong = self.hangs = self.unfinished = self.unconfirmed = 0
        self.hangup_jobs = 0
        # Jobs whose first run ended with every function of the fault-free run reading OK (of them,
        # jobs with hang-ups): with --no-host-repeats, the share of jobs that needed no repeat.
        self.first_run_ok = self.first_run_ok_hangups = 0
        self.failures = []  # (seed, kind, text)

    def fail(self, kind, seed, text):
        setattr(self, kind, getattr(self, kind) + 1)
        self.failures.append((seed, kind, text))

    def add(self, other):
        for name, value in vars(other).items():
            if name == "failures":
                self.failures += value
            else:
                setattr(self, name, getattr(self, name) + value)


def parse_summary(stderr_text):
    m = re.search(r"faults: (\d+) dropped, (\d+) corrupted, (\d+) duplicated, (\d+) delayed, (\d+) hang-ups",
                  stderr_text)
    if not m:
        return 0, 0
    dropped, corrupted, duplicated, delayed, hangups = map(int, m.groups())
    return dropped + corrupted + duplicated + delayed + hangups, hangups


def start_emulator(tools, state, save, args, seed, disconnect_after, log, block_reads=True):
    cmd = [str(tools.zuvemu), str(state), "--listen", "127.0.0.1:0", "--save", str(save), "--seed", str(seed)]
    if not block_reads:
        cmd += ["--no-block-reads"]
    if args.faults:
        cmd += ["--drop", str(args.drop), "--corrupt", str(args.corrupt), "--duplicate", str(args.duplicate),
                "--delay", str(args.delay), "--delay-ms", str(args.delay_ms)]
    if disconnect_after:
        cmd += ["--disconnect-after", str(disconnect_after)]
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=log, text=True)
    ready = proc.stdout.readline().strip()
    m = re.match(r"zuvemu: ready on (tcp:\S+)", ready)
    if not m:
        proc.kill()
        proc.wait()
        raise SystemExit(f"soak.py: zuvemu did not start ({' '.join(cmd)}): {ready}")
    return proc, m.group(1)


def stop_emulator(proc):
    """SIGTERM; True when zuvemu ended (and saved) within 15 s."""
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=15)
        return proc.returncode == 0
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return False


def run_job(seed, tools, args, counts, reference, load_text, records, work):
    rng = random.Random(seed)
    job = work / f"job-{seed}"
    shutil.rmtree(job, ignore_errors=True)
    home = job / "home"
    prepare_home(home, load_text)
    state = job / "state.json"
    shutil.copy(args.image, state)
    counts.jobs += 1
    z_history = []  # per run: (result of the Z entry or "killed"/"none", closures made)
    z_read_ok = False
    # Jobs whose line hangs up every ~50 frames, and jobs whose line only drops, damages,
    # doubles and delays frames: see "What a job can finish" in docs/soak.md.
    # Spread evenly over consecutive seeds (share 0.5: the odd seeds), so that a handful of jobs
    # has both kinds.
    hangups_on = bool(args.disconnect_every) and \
        int((seed + 1) * args.hangup_share) > int(seed * args.hangup_share)
    if hangups_on:
        counts.hangup_jobs += 1
    # Registers with block reads and registers without, spread over pairs of seeds so that four
    # consecutive jobs have every pairing with hang-ups.
    pair = seed // 2
    block_reads = int((pair + 1) * args.block_reads_share) > int(pair * args.block_reads_share)

    for attempt in range(args.max_runs):
        # A host repeats the whole run at first; once the day's downloads had their chances, it
        # asks for the Z report alone.
        config = CONFIG if attempt < args.full_runs else CONFIG_Z_ONLY
        prepare_home(home, load_text, config)
        pre_text = state.read_text()
        pre = json.loads(pre_text)
        ref = reference.get(pre_text, config)
        run_dir = job / f"run-{attempt}"
        run_dir.mkdir()
        shutil.copy(state, run_dir / "before.json")
        disconnect_after = rng.randint(args.disconnect_every * 7 // 10, args.disconnect_every * 13 // 10) \
            if hangups_on else 0
        draw = rng.random()
        kill = None
        if draw < args.kill:
            kill = signal.SIGKILL
        elif draw < args.kill + args.term:
            kill = signal.SIGTERM
        # A run on the faulty line takes several times the fault-free one (retransmissions, hang-ups
        # and the driver's waits after them): the kill point is drawn over that whole length.
        slowdown = (args.slowdown * (0.4 if hangups_on else 1)) if args.faults else 1.2
        kill_at = rng.uniform(0.02, 1.0) * max(ref["seconds"], 1.0) * slowdown
        emu_seed = rng.randrange(1, 2**31)
        what = f"seed {seed} run {attempt}{' (hang-ups)' if hangups_on else ''}" \
               f"{'' if block_reads else ' (single reads)'}" \
               f"{' (Z only)' if config is CONFIG_Z_ONLY else ''}"

        emu_log = open(run_dir / "zuvemu.err", "w")
        save = run_dir / "after.json"
        emu, target = start_emulator(tools, state, save, args, emu_seed, disconnect_after, emu_log, block_reads)
        env = dict(os.environ, ZUVNOLVA_HOME=str(home), ZUVNOLVA_COM1=target, ZUVNOLVA_MESSAGES="stderr")
        counts.runs += 1
        start = time.monotonic()
        with open(run_dir / "zuvnolva.out", "w") as out:
            proc = subprocess.Popen([str(tools.zuvnolva)], env=env, stdout=out, stderr=subprocess.STDOUT)
        sent = None
        hung = False
        while True:
            now = time.monotonic() - start
            timeout = args.time_limit - now
            if kill and sent is None:
                timeout = min(timeout, kill_at - now)
            try:
                proc.wait(timeout=max(timeout, 0))
                break
            except subprocess.TimeoutExpired:
                pass
            now = time.monotonic() - start
            if now >= args.time_limit:
                hung = True
                proc.kill()
                proc.wait()
                break
            if kill and sent is None and now >= kill_at:
                proc.send_signal(kill)
                sent = kill
        took = time.monotonic() - start
        (run_dir / "run.txt").write_text(
            f"{what}: {took:.2f} s, exit {proc.returncode}, zuvemu seed {emu_seed}, hang-up after {disconnect_after} "
            f"frames, {'signal ' + str(int(sent)) if sent else 'no signal'} (planned {kill and int(kill)} at "
            f"{kill_at:.2f} s), reference {ref['seconds']:.2f} s\n")
        emu_ok = stop_emulator(emu)
        emu_log.close()
        emu_err = (run_dir / "zuvemu.err").read_text()
        faults, hangups = parse_summary(emu_err)
        counts.faults += faults
        counts.hangups += hangups
        if not emu_ok or not save.is_file():
            counts.fail("hangs", seed, f"{what}: zuvemu did not end and save on SIGTERM: {emu_err.strip()[-300:]}")
            return
        shutil.copy(save, state)
        post = json.loads(state.read_text())
        collect(home, run_dir / "out")
        out = run_dir / "out"
        killed = hung or proc.returncode == -signal.SIGKILL
        if hung:
            counts.fail("hangs", seed, f"{what}: ZuvNolva still running after {args.time_limit:.0f} s, killed")
        if sent == signal.SIGKILL:
            counts.killed += 1
        if sent == signal.SIGTERM:
            counts.terminated += 1
        if proc.returncode not in (0, 3) and not killed:
            counts.fail("wrong", seed, f"{what}: ZuvNolva exit status {proc.returncode}")

        entries, complete = end_marker(out / "ENDNOLVA.TXT")
        if attempt == 0 and not killed and complete and all_ok(entries, ref["entries"]):
            counts.first_run_ok += 1
            counts.first_run_ok_hangups += int(hangups_on)
        elif attempt == 0 and not killed:
            notok = [e[2] for e in entries if e[3] != "OK"] if complete else ["no end marker"]
            counts.failures.append((seed, "incomplete", f"{what}: not every function read OK: {', '.join(notok)}"))
        if not killed and not complete:
            counts.fail("lost", seed, f"{what}: no complete end marker after a run that was not SIGKILLed "
                                      f"(exit {proc.returncode}{', SIGTERM sent' if sent else ''})")
        entries = entries if complete else []
        by_label = {}
        for code, name, label, result, path in entries:
            by_label.setdefault((code, label), result)
            fname = Path(path.replace("\\", "/")).name if path else ""
            if result == "OK" and name in ("REPORT_DOWN", "REPORT_DGFE"):
                want = ref["files"].get(fname)
                got = (out / fname).read_bytes() if (out / fname).is_file() else None
                if want is None:
                    counts.fail("wrong", seed, f"{what}: {label} reads OK, the fault-free run did not write {fname}")
                elif got != want:
                    counts.fail("wrong", seed, f"{what}: {label} reads OK but {fname} differs from the "
                                               f"fault-free run's ({'missing' if got is None else len(got)} bytes, "
                                               f"reference {len(want)})")

        # Totals: cleared only once complete in their file; reported OK only when cleared.
        for label, (table, key) in CLEARING_DOWNLOADS.items():
            fname = {"REPARTI": "SRW_TOTREPARTI.TXT", "PLU": "SRW_TOTPLU.TXT", "ARTICOLI": "SRW_ARTICOLI.TXT"}[label]
            before = table_records(pre, table, key)
            after = table_records(post, table, key)
            cleared = [k for k, r in before.items() if has_totals(r) and k in after and not has_totals(after[k])]
            code = "1" if label == "REPARTI" else "6"
            result = by_label.get((code, label))
            file_whole = (out / fname).is_file() and (out / fname).read_bytes() == ref["files"].get(fname)
            if cleared and not file_whole:
                counts.fail("lost", seed, f"{what}: totals of {table} {cleared[:3]} cleared without their file "
                                          f"{fname} written whole")
            elif cleared and result != "OK":
                if killed:
                    counts.unconfirmed += 1
                    counts.failures.append((seed, "unconfirmed", f"{what}: {table} totals cleared and in {fname}, "
                                                                 f"but the run was SIGKILLed before its end marker"))
                else:
                    counts.fail("lost", seed, f"{what}: totals of {table} cleared, but {label} reads "
                                              f"{result or 'nothing'}: the host discards {fname}")
            if result == "OK" and any(has_totals(r) for r in before.values()):
                left = [k for k, r in after.items() if has_totals(r) and k in before and has_totals(before[k])]
                if left:
                    counts.fail("duplicated", seed, f"{what}: {label} reads OK but the totals of {table} {left[:3]} "
                                                    f"were not cleared: the next download delivers them again")

        # The upload: every record in the register or in the error file, none twice. An upload
        # that reads NOTOK without having sent a record (its line or attach failed first) leaves
        # the whole file to the host's repeat.
        upload = by_label.get((UPLOAD_CODE, "ARTICOLI"))
        errors = (out / "SRW_ERR.TXT").read_bytes().decode("cp1252") if (out / "SRW_ERR.TXT").is_file() else ""
        articles = post["articles"]["records"]
        started = " --> Error n." in errors or \
            any(applied(rec, articles) and not applied(rec, pre["articles"]["records"])
                for rec in records if not rec.get("refused"))
        if not killed and upload is not None and (upload == "OK" or started):
            seen = {}
            for a in articles:
                seen[a["barcode"]] = seen.get(a["barcode"], 0) + 1
            for rec in records:
                logged = (rec["line"] + " --> Error n.") in errors
                reg = next((a for a in articles if a["barcode"] == rec["barcode"]), None)
                if seen.get(rec["barcode"], 0) > 1:
                    counts.fail("duplicated", seed, f"{what}: article {rec['barcode']} is in the register "
                                                    f"{seen[rec['barcode']]} times")
                if rec.get("refused"):
                    if reg is not None:
                        counts.fail("wrong", seed, f"{what}: refused record {rec['barcode']} is in the register")
                    elif not logged:
                        counts.fail("lost", seed, f"{what}: refused record {rec['barcode']} not in the error file")
                    continue
                if not applied(rec, articles) and not logged:
                    counts.fail("lost", seed, f"{what}: upload record {rec['barcode']} neither in the register "
                                              f"nor in the error file")

        # The Z report.
        made = post["counters"]["closures"] - pre["counters"]["closures"]
        z = by_label.get((Z_CODE, "LETTURA CHIUSURA FISCALE"))
        z_history.append(("killed" if killed else (z or "none"), made))
        # A run may read OK without a closure of its own when an earlier run of the job made it
        # and its host never heard (the run was killed, or the answer lost): the driver learnt it
        # from the register. The whole job is checked below.
        earlier = sum(m for _, m in z_history[:-1])
        if z == "OK" and (made > 1 or (made == 0 and earlier == 0)):
            counts.fail("lost" if made == 0 else "duplicated", seed,
                        f"{what}: the Z report reads OK and the register made {made} closures in this run")
        if z == "OK":
            z_read_ok = True
            break

    total = sum(m for _, m in z_history)
    history = ", ".join(f"{r}/{m}" for r, m in z_history)
    if z_read_ok and total > 1:
        counts.fail("duplicated", seed, f"seed {seed}: {total} closures for one Z asked for "
                                        f"(per run, Z entry/closures made: {history})")
    elif z_read_ok and total == 0:
        counts.fail("lost", seed, f"seed {seed}: the Z report read OK and no closure was made ({history})")
    elif not z_read_ok:
        counts.fail("unfinished", seed, f"seed {seed}: the Z report did not read OK in {args.max_runs} runs "
                                        f"({history}); closures made: {total}")
    # A job that passed leaves nothing behind.
    if not args.keep and not any(s == seed and k not in ("unconfirmed", "unfinished", "incomplete") for s, k, _ in counts.failures):
        shutil.rmtree(job, ignore_errors=True)
    return


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", default=str(SOURCE / "build" / "native" / "bin"),
                    help="folder of ZuvNolva and zuvemu (default: build/native/bin)")
    ap.add_argument("--image", default=str(DEFAULT_IMAGE), help="register image every job starts from")
    ap.add_argument("--runs", type=int, default=None, help="jobs to run (default 1000; --short: 4)")
    ap.add_argument("--short", action="store_true", help="the short form: a handful of jobs (ctest)")
    ap.add_argument("--seed", type=int, default=None, help="seed of the first job (default: from the clock)")
    ap.add_argument("--replay", type=int, metavar="SEED", help="run the one job of this seed")
    ap.add_argument("--work", help="working folder (default: a temporary one, removed when all passed)")
    ap.add_argument("--keep", action="store_true", help="keep the folders of the jobs that passed")
    ap.add_argument("--parallel", type=int, default=1, metavar="N",
                    help="jobs run side by side, each with its own registers and data folder (default 1)")
    ap.add_argument("--full-runs", type=int, default=2, metavar="K",
                    help="runs of a job with the whole configuration; later repeats ask for the Z report "
                         "alone (default 2)")
    ap.add_argument("--max-runs", type=int, default=None,
                    help="runs per job before giving up on the Z report (default 10; --short: 4)")
    ap.add_argument("--time-limit", type=float, default=150, help="seconds a run may take before it counts as hung")
    ap.add_argument("--drop", type=float, default=0.05)
    ap.add_argument("--corrupt", type=float, default=0.02)
    ap.add_argument("--duplicate", type=float, default=0.02)
    ap.add_argument("--delay", type=float, default=0.05, help="fraction of frames held back")
    ap.add_argument("--delay-ms", type=int, default=300, help="longest hold: the link's answer allowance")
    ap.add_argument("--disconnect-every", type=int, default=50, help="frames per connection, +-30%% (0: never)")
    ap.add_argument("--hangup-share", type=float, default=0.5, help="share of jobs whose line hangs up")
    ap.add_argument("--block-reads-share", type=float, default=0.5,
                    help="share of jobs whose register offers block reads (the others: zuvemu --no-block-reads)")
    ap.add_argument("--kill", type=float, default=0.10, help="share of runs SIGKILLed at a random point")
    ap.add_argument("--term", type=float, default=0.10, help="share of runs sent SIGTERM at a random point")
    ap.add_argument("--slowdown", type=float, default=25.0,
                    help="length of a run on the faulty line over the fault-free one, for the kill points "
                         "(runs that hang up end sooner: 0.4 of it)")
    ap.add_argument("--no-faults", dest="faults", action="store_false", help="no line faults (hang-ups stay)")
    ap.add_argument("--no-host-repeats", dest="host_repeats", action="store_false",
                    help="each job is one run, never killed: what the driver's own healing finishes alone")
    ap.add_argument("--min-ok-share", type=float, default=None, metavar="S",
                    help="fail (exit 1) when fewer than this share of jobs had every function read OK in "
                         "their first run")
    args = ap.parse_args()
    if not args.host_repeats:
        args.max_runs = 1
        args.kill = args.term = 0.0

    if args.max_runs is None:  # --no-host-repeats has set it to 1
        args.max_runs = 4 if args.short else 10
    if args.short and args.seed is None:
        args.seed = 1  # the same jobs every time, so that a failure in CI can be replayed
    tools = Tools(args.bin)
    if args.replay is not None:
        seeds = [args.replay]
    else:
        n = args.runs if args.runs is not None else (4 if args.short else 1000)
        first = args.seed if args.seed is not None else int(time.time()) % 1000000 * 1000
        seeds = [first + i for i in range(n)]
    own_work = args.work is None
    work = Path(args.work or tempfile.mkdtemp(prefix="zuv-soak."))
    work.mkdir(parents=True, exist_ok=True)
    load_text, records = load_records()
    reference = Reference(tools, work, load_text)
    counts = Counts()
    print(f"soak: {len(seeds)} jobs ({args.parallel} at once), seeds {seeds[0]}..{seeds[-1]}; faults: drop {args.drop}, corrupt "
          f"{args.corrupt}, duplicate {args.duplicate}, delay {args.delay} up to {args.delay_ms} ms, hang-up every "
          f"~{args.disconnect_every} frames; kills: SIGKILL {args.kill}, SIGTERM {args.term}; "
          f"{'host repeats up to ' + str(args.max_runs) + ' runs' if args.host_repeats else 'no host repeats'}; "
          f"work {work}", flush=True)
    started = time.monotonic()

    def one_job(seed):
        job_counts = Counts()
        run_job(seed, tools, args, job_counts, reference, load_text, records, work)
        return seed, job_counts

    with ThreadPoolExecutor(max_workers=max(1, args.parallel)) as pool:
        for done in as_completed([pool.submit(one_job, seed) for seed in seeds]):
            seed, job_counts = done.result()
            counts.add(job_counts)
            bad = [f for f in job_counts.failures if f[1] not in ("unconfirmed", "unfinished", "incomplete")]
            print(f"soak: job {seed}: {'FAILED' if bad else 'ok'} ({job_counts.runs} runs; {counts.jobs} jobs, "
                  f"{counts.runs} runs so far, {time.monotonic() - started:.0f} s)", flush=True)
    print()
    print(f"jobs {counts.jobs} ({counts.hangup_jobs} with hang-ups), runs {counts.runs} (SIGKILLed {counts.killed}, SIGTERMed {counts.terminated}), "
          f"faults injected {counts.faults} (of them hang-ups {counts.hangups}), "
          f"{time.monotonic() - started:.0f} s")
    print(f"lost {counts.lost}, duplicated {counts.duplicated}, hangs {counts.hangs}, wrong {counts.wrong}, "
          f"unfinished {counts.unfinished}, unconfirmed {counts.unconfirmed}")
    share = counts.first_run_ok / counts.jobs if counts.jobs else 0.0
    print(f"every function OK in the first run: {counts.first_run_ok} of {counts.jobs} jobs ({share:.1%}); "
          f"with hang-ups {counts.first_run_ok_hangups} of {counts.hangup_jobs}; "
          f"runs per job {counts.runs / max(counts.jobs, 1):.2f}")
    for seed, kind, text in counts.failures:
        print(f"  [{kind}] seed {seed}: {text}")
    # A job whose Z report never read OK is reported, not failed: what it made is checked like
    # any other, and today a run whose line hung up before the Z cannot make it.
    failed = counts.lost or counts.duplicated or counts.hangs or counts.wrong
    if args.min_ok_share is not None and share < args.min_ok_share:
        print(f"soak: only {share:.1%} of the jobs finished every function in one run (--min-ok-share "
              f"{args.min_ok_share:.0%})")
        failed = True
    if failed:
        print(f"replay one with: {sys.argv[0]} --bin {args.bin} --replay SEED --work DIR")
    if own_work and not failed:
        shutil.rmtree(work, ignore_errors=True)
    elif failed:
        print(f"folders of the failed jobs: {work}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
