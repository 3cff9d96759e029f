#!/usr/bin/env python3
"""service_bench.py: what the service zuvd costs over the launcher, on this machine.

1. Per-job overhead: the same job (downloads of every table of a register with a large article
   table) RUNS times as a ZuvNolva run and RUNS times as a zuvd job (POST with "wait"), each on a
   register of its own (zuvemu on TCP, paced at BAUD, the same image). Prints the median of each
   and their ratio; target: zuvd <= ZuvNolva x 1.05 + 10 ms.
2. Status reads under load: REGISTERS registers (zuvemu on TCP, paced) each busy with a long job,
   while CLIENTS threads send GETS status requests in all (GET /api/v1/jobs/ID and
   GET /api/v1/registers, on kept-alive connections). Prints requests per second and the
   latency's median and 99th percentile, and how many registers were still busy at the end (the
   figures hold for a loaded service only if all were). The client is Python: on a machine of few
   cores it limits the rate it can measure.
3. Memory: the resident set of zuvd idle (target <= 20 MB) and after JOBS small jobs on an
   emulated register (default 200; --many: 10,000), at half and at the end, beside the size of
   its database. Target: no growth from half to the end beyond 2 MB (what the jobs leave is in
   the database, not in memory).

Reads zuvd's ready line "zuvd: listening on HOST:PORT ..." (it listens on a port of the
system's choosing, --listen 127.0.0.1:0). Waits block: on a program's ready line, on a POST's
"wait", on a job's event stream. The resident set is read from /proc (Linux).

Exit status: 0 when every target is met; 1 when one is not or a job failed; 2 when the programs
are missing or do not start.
"""
import argparse
import concurrent.futures
import http.client
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
DEFAULT_IMAGE = SOURCE / "emulator" / "images" / "default.json"
NAME = "service_bench.py"

# The job of part 1, as the launcher's configuration file and as the service's job body.
TABLES = ["TOTALIFISCALI", "IVA", "REPARTI", "PLU", "PAGAMENTI", "ARTICOLI"]
CONFIG = "[PARAMETRIECR]\r\nCOM=1\r\nBAUDRATE={baud}\r\n[DOWNLOAD]\r\n" + "".join(
    "TIPODATI=%s\r\n" % t for t in TABLES)
JOB = {"downloads": TABLES}
# The small job of part 3.
SMALL_JOB = {"downloads": ["IVA"]}


class Failed(Exception):
    """A setup step failed: the programs are missing or do not start (exit status 2)."""


def make_image(articles):
    """The default image with `articles` more articles, each with sales totals."""
    img = json.loads(DEFAULT_IMAGE.read_text())
    recs = img["articles"]["records"]
    for i in range(articles):
        recs.append({"barcode": "80088%08d" % i, "barcode_type": 1, "description": "ARTICOLO BENCH %05d" % i,
                     "department": 1 + i % 5, "prices": [round(1 + (i % 97) * 0.11, 2), 0, 0], "single_item": 0,
                     "quantity": float(1 + i % 13), "amount": round((1 + i % 13) * (1 + (i % 97) * 0.11), 2)})
    img["articles"]["size"] = max(img["articles"]["size"], len(recs) + 10)
    return json.dumps(img)


class Emulator:
    """zuvemu on a TCP port of loopback, paced at baud."""

    def __init__(self, bindir, folder, image_text, baud):
        folder.mkdir(parents=True, exist_ok=True)
        image = folder / "register.json"
        image.write_text(image_text)
        cmd = [str(bindir / "zuvemu"), str(image), "--listen", "127.0.0.1:0", "--pace", "--baud", str(baud)]
        self.log = open(folder / "zuvemu.err", "w")
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=self.log, text=True)
        line = self.proc.stdout.readline().strip()
        m = re.match(r"zuvemu: ready on (tcp:\S+)", line)
        if not m:
            self.stop()
            raise Failed(f"zuvemu did not start in {folder}: {line!r}")
        self.target = m.group(1)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        self.proc.wait()
        self.proc.stdout.close()
        self.log.close()


class Zuvd:
    """A zuvd process on a port of the system's choosing; its port read from its ready line."""

    def __init__(self, bindir, data, registers):
        cmd = [str(bindir / "zuvd"), "--listen", "127.0.0.1:0", "--data", str(data)]
        for r in registers:
            cmd += ["--register", r]
        data.mkdir(parents=True, exist_ok=True)
        self.err_path = data.parent / (data.name + ".zuvd.err")
        self.err = open(self.err_path, "w")
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=self.err, text=True)
        line = self.proc.stdout.readline().strip()
        m = re.search(r"listening on \S*:(\d+)", line)
        if not m:
            self.stop()
            raise Failed(f"zuvd did not start ({' '.join(cmd)}): {line!r} {self.err_path.read_text().strip()}")
        self.port = int(m.group(1))
        self.data = data

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=3600)

    def request(self, method, path, body=None, conn=None):
        """(status, JSON value) of one request; on conn when given (kept alive), else on a new one."""
        own = conn is None
        conn = conn or self.connection()
        try:
            headers = {"Content-Type": "application/json"} if body is not None else {}
            conn.request(method, path, body=None if body is None else json.dumps(body), headers=headers)
            resp = conn.getresponse()
            data = resp.read()
            value = json.loads(data) if resp.getheader("Content-Type", "").startswith("application/json") else data
            return resp.status, value
        finally:
            if own:
                conn.close()

    def post_job(self, register, body, wait=None):
        if wait is not None:
            body = dict(body, wait=wait)
        status, job = self.request("POST", f"/api/v1/registers/{register}/jobs", body)
        if status not in (200, 202):
            raise Failed(f"POST /api/v1/registers/{register}/jobs: {status} {job}")
        return status, job

    def wait_end(self, job_id):
        """The job as it ended, from its event stream (the current state comes first)."""
        conn = self.connection()
        try:
            conn.request("GET", f"/api/v1/jobs/{job_id}/events")
            resp = conn.getresponse()
            if resp.status != 200:
                raise Failed(f"GET /api/v1/jobs/{job_id}/events: {resp.status}")
            while True:
                line = resp.readline()
                if not line:
                    break
                line = line.decode().rstrip("\r\n")
                if line.startswith("data: "):
                    job = json.loads(line[6:])
                    if job.get("state") in ("done", "failed", "interrupted"):
                        return job
        finally:
            conn.close()
        status, job = self.request("GET", f"/api/v1/jobs/{job_id}")
        return job

    def run_job(self, register, body):
        """Posts a job and waits for its end (the POST's "wait", then the event stream); the job."""
        status, job = self.post_job(register, body, wait=60)
        if status == 200 and job.get("state") in ("done", "failed", "interrupted"):
            return job
        return self.wait_end(job["id"])

    def rss_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        self.proc.wait()
        self.proc.stdout.close()
        self.err.close()


def job_ok(job):
    return job.get("state") == "done" and all(r.get("ok") for r in job.get("results", []))


def overhead(bindir, work, args, image_text):
    """Part 1; True when the target is met."""
    emu_a = Emulator(bindir, work / "overhead-zuvnolva", image_text, args.baud)
    emu_b = Emulator(bindir, work / "overhead-zuvd", image_text, args.baud)
    service = None
    try:
        service = Zuvd(bindir, work / "overhead-data", [f"bench={emu_b.target}"])
        launcher_times, service_times = [], []
        for i in range(args.runs):
            home = work / f"overhead-home-{i}"
            home.mkdir()
            (home / "NOLVACNF.INI").write_bytes(CONFIG.format(baud=args.baud).encode())
            env = dict(os.environ, ZUVNOLVA_HOME=str(home), ZUVNOLVA_COM1=emu_a.target, ZUVNOLVA_MESSAGES="stderr")
            t0 = time.monotonic()
            rc = subprocess.run([str(bindir / "ZuvNolva")], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL).returncode
            launcher_times.append(time.monotonic() - t0)
            if rc != 0:
                print(f"  ZuvNolva run {i}: exit code {rc} (see {home})")
                return False
            t0 = time.monotonic()
            job = service.run_job("bench", JOB)
            service_times.append(time.monotonic() - t0)
            if not job_ok(job):
                print(f"  zuvd job {i}: {job.get('state')} {job.get('results')}")
                return False
    finally:
        if service:
            service.stop()
        emu_a.stop()
        emu_b.stop()
    launcher = statistics.median(launcher_times)
    served = statistics.median(service_times)
    limit = launcher * 1.05 + 0.010
    ok = served <= limit
    print(f"per job ({args.runs} each, {len(TABLES)} downloads, {args.articles} more articles, {args.baud} baud):")
    print(f"  ZuvNolva run {launcher * 1000:9.1f} ms   zuvd job {served * 1000:9.1f} ms   "
          f"ratio {served / launcher:.3f}   overhead {(served - launcher) * 1000:+.1f} ms")
    print(f"  target: zuvd <= ZuvNolva x 1.05 + 10 ms = {limit * 1000:.1f} ms: {'met' if ok else 'NOT met'}")
    return ok


def status_reads(bindir, work, args, image_text):
    """Part 2; True when every register stayed busy and every request answered 200."""
    emulators, service, jobs = [], None, []
    try:
        for i in range(args.registers):
            emulators.append(Emulator(bindir, work / f"busy-{i:02d}", image_text, args.busy_baud))
        service = Zuvd(bindir, work / "busy-data", [f"r{i:02d}={e.target}" for i, e in enumerate(emulators)])
        for i in range(args.registers):
            _, job = service.post_job(f"r{i:02d}", JOB)
            jobs.append(job["id"])
        paths = [f"/api/v1/jobs/{j}" for j in jobs] + ["/api/v1/registers"]
        per_client = max(1, args.gets // args.clients)
        errors = []
        lock = threading.Lock()

        def client(n):
            conn = service.connection()
            times = []
            try:
                for k in range(per_client):
                    path = paths[(n + k) % len(paths)]
                    t0 = time.perf_counter()
                    conn.request("GET", path)
                    resp = conn.getresponse()
                    resp.read()
                    times.append(time.perf_counter() - t0)
                    if resp.status != 200:
                        with lock:
                            errors.append(f"GET {path}: {resp.status}")
            finally:
                conn.close()
            return times

        t0 = time.perf_counter()
        with concurrent.futures.ThreadPoolExecutor(args.clients) as pool:
            latencies = [t for ts in pool.map(client, range(args.clients)) for t in ts]
        elapsed = time.perf_counter() - t0
        _, registers = service.request("GET", "/api/v1/registers")
        busy = sum(1 for r in registers if r.get("state") == "busy")
        for j in jobs:
            service.request("DELETE", f"/api/v1/jobs/{j}")
    finally:
        # The lines first: a job that was cancelled while running ends at its next step.
        for e in emulators:
            e.stop()
        if service:
            service.stop()
    latencies.sort()
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
    print(f"status reads ({len(latencies)} GETs from {args.clients} clients, {args.registers} registers busy at "
          f"{args.busy_baud} baud):")
    print(f"  {len(latencies) / elapsed:9.0f} requests/s   median {statistics.median(latencies) * 1000:.2f} ms   "
          f"p99 {p99 * 1000:.2f} ms   busy at the end {busy}/{args.registers}   errors {len(errors)}")
    for e in errors[:5]:
        print("  " + e)
    if 0.035 <= statistics.median(latencies) <= 0.045:
        print("  a median near 40 ms on kept-alive connections is the mark of Nagle's algorithm meeting delayed "
              "acknowledgements: the server's sockets want TCP_NODELAY")
    if busy < args.registers:
        print("  some registers ended their job before the reads did: lower --busy-baud or raise --articles")
    return not errors and busy == args.registers


def memory(bindir, work, args):
    """Part 3; True when both targets are met."""
    service = Zuvd(bindir, work / "memory-data", ["mem=emu:"])
    try:
        service.request("GET", "/api/v1/registers")
        idle = service.rss_kib()
        half = None
        batch = 50
        for start in range(0, args.jobs, batch):
            count = min(batch, args.jobs - start)
            ids = [service.post_job("mem", SMALL_JOB)[1]["id"] for _ in range(count)]
            last = service.wait_end(ids[-1])  # one register: its jobs end in arrival order
            if not job_ok(last):
                print(f"  job {last.get('id')}: {last.get('state')} {last.get('results')}")
                return False
            if half is None and start + count >= args.jobs // 2:
                half = service.rss_kib()
        end = service.rss_kib()
    finally:
        service.stop()
    db = sum(p.stat().st_size for p in service.data.glob("zuvd.sqlite*"))
    growth = (end - half) / 1024
    ok_idle = idle <= 20 * 1024
    ok_growth = growth <= 2
    print(f"memory (resident set; {args.jobs} jobs of one download on an emulated register):")
    print(f"  idle {idle / 1024:.1f} MB   after {args.jobs // 2} jobs {half / 1024:.1f} MB   after {args.jobs} jobs "
          f"{end / 1024:.1f} MB   ratio end/idle {end / idle:.2f}   database {db / 1048576:.1f} MB")
    print(f"  targets: idle <= 20 MB: {'met' if ok_idle else 'NOT met'}; growth from half to the end "
          f"{growth:+.1f} MB <= 2 MB: {'met' if ok_growth else 'NOT met'}")
    return ok_idle and ok_growth


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--bin", default=str(SOURCE / "build" / "native" / "bin"), help="folder of zuvd, ZuvNolva and zuvemu")
    ap.add_argument("--parts", default="overhead,status,memory", help="which parts to run, comma-separated")
    ap.add_argument("--runs", type=int, default=5, help="runs and jobs of part 1, each")
    ap.add_argument("--baud", type=int, default=115200, help="the registers' speed in part 1")
    ap.add_argument("--articles", type=int, default=500, help="articles with totals added to each register's image")
    ap.add_argument("--registers", type=int, default=16, help="busy registers in part 2")
    ap.add_argument("--busy-baud", type=int, default=9600, help="the registers' speed in part 2")
    ap.add_argument("--gets", type=int, default=4000, help="status requests of part 2, in all")
    ap.add_argument("--clients", type=int, default=4, help="client threads of part 2")
    ap.add_argument("--jobs", type=int, default=200, help="jobs of part 3")
    ap.add_argument("--many", action="store_true", help="10,000 jobs in part 3")
    ap.add_argument("--keep", action="store_true", help="keep the working folder")
    args = ap.parse_args()
    if args.many:
        args.jobs = 10000
    parts = [p.strip() for p in args.parts.split(",") if p.strip()]
    unknown = [p for p in parts if p not in ("overhead", "status", "memory")]
    if unknown or not parts:
        ap.error(f"--parts {args.parts}: the parts are overhead, status and memory")
    if min(args.runs, args.registers, args.gets, args.clients, args.jobs) < 1:
        ap.error("--runs, --registers, --gets, --clients and --jobs must be at least 1")

    bindir = Path(args.bin)
    for name in ("zuvd", "ZuvNolva", "zuvemu"):
        if not (bindir / name).is_file():
            print(f"{NAME}: {bindir / name}: not found (build it: cmake --build --preset native --target {name}; "
                  f"or give --bin)", file=sys.stderr)
            return 2
    if "memory" in parts and not Path("/proc/self/status").exists():
        print(f"{NAME}: part memory reads /proc, which this system does not have", file=sys.stderr)
        return 2

    work = Path(tempfile.mkdtemp(prefix="zuv-service-bench."))
    image_text = make_image(args.articles)
    load = os.getloadavg()
    print(f"machine: {os.cpu_count()} cores, load average {load[0]:.2f} {load[1]:.2f}")
    results = {}
    try:
        for part, run in (("overhead", lambda: overhead(bindir, work, args, image_text)),
                          ("status", lambda: status_reads(bindir, work, args, image_text)),
                          ("memory", lambda: memory(bindir, work, args))):
            if part in parts:
                results[part] = run()
    except Failed as e:
        print(f"{NAME}: {e}", file=sys.stderr)
        print("working folder:", work)
        return 2
    ok = all(results.values())
    print("targets: " + ", ".join(f"{p} {'met' if r else 'NOT met'}" for p, r in results.items()))
    if args.keep or not ok:
        print("working folder:", work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
