#!/usr/bin/env python3
"""zuvd over real HTTP on loopback, with emulated registers: every endpoint, the same files as a
ZuvNolva run, task-id replays, a kill mid-job and the restart, bad input, token and CORS.

Every wait blocks on something the service or a program writes (its ready line, an event of the
job's stream, a POST's "wait"); no test measures time.
"""
import argparse
import concurrent.futures
import http.client
import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def program(name):
    """The command that starts one of the programs: under the runner (wine) when one is given."""
    return (ARGS.runner.split() if ARGS.runner else []) + [getattr(ARGS, name)]


def native(path):
    """A path of this machine as the programs see it: under Wine on its drive Z:."""
    return "Z:" + path.replace("/", "\\") if ARGS.runner else path

IVA_JOB = {"downloads": ["IVA", "REPARTI"], "x_report": True,
           "journal": {"from": "2024-03-01", "to": "2024-03-05"}}
# The same functions as the launcher's configuration file.
IVA_CONFIG = ("[PARAMETRIECR]\r\nCOM=1\r\n[CONFIGURAZIONE]\r\nTRACELOG=SI\r\n"
              "[DOWNLOAD]\r\nTIPODATI=IVA\r\nTIPODATI=REPARTI\r\n"
              "[FUNZIONI]\r\nLETTURACHIUSURAFISCALE=SI\r\n"
              "[GIORNALEELETTRONICO]\r\nDFGEDATAINIZ=01032024\r\nDFGEDATAFINE=05032024\r\n")


class Zuvd:
    """A zuvd process; its port is read from its ready line."""

    def __init__(self, data, registers, extra=(), listen="127.0.0.1:0", env=None):
        cmd = program("zuvd") + ["--listen", listen]
        if data:
            cmd += ["--data", native(data)]
        for r in registers:
            cmd += ["--register", r]
        cmd += list(extra)
        self.err_path = tempfile.mktemp(prefix="zuvd-err-")
        self.err = open(self.err_path, "w+b")
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=self.err, env=env)
        line = self.proc.stdout.readline().decode()
        m = re.search(r"listening on (\S+):(\d+) with data in (.*)$", line.strip())
        if not m:
            self.proc.wait()
            raise AssertionError("zuvd did not start: %r %s" % (line, self.stderr()))
        self.port = int(m.group(2))
        self.data = m.group(3)

    def stderr(self):
        self.err.flush()
        with open(self.err_path, "rb") as f:
            return f.read().decode(errors="replace")

    def request(self, method, path, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port)
        if isinstance(body, (dict, list)):
            body = json.dumps(body)
        conn.request(method, path, body=body, headers=headers or {})
        resp = conn.getresponse()
        data = resp.read()
        conn.close()
        ctype = resp.getheader("Content-Type", "")
        value = json.loads(data) if ctype.startswith("application/json") else data
        return resp.status, value, resp

    def post_job(self, register, job):
        return self.request("POST", "/api/v1/registers/%s/jobs" % register, job)

    def post_receipt(self, register, receipt):
        return self.request("POST", "/api/v1/registers/%s/receipts" % register, receipt)

    def events(self, job_id):
        """The job's events, one (name, job) pair at a time, as they arrive."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port)
        conn.request("GET", "/api/v1/jobs/%s/events" % job_id)
        resp = conn.getresponse()
        assert resp.status == 200, resp.status
        assert resp.getheader("Content-Type").startswith("text/event-stream")
        name = None
        try:
            while True:
                line = resp.readline().decode()
                if not line:
                    return
                line = line.rstrip("\n")
                if line.startswith("event: "):
                    name = line[7:]
                elif line.startswith("data: "):
                    yield name, json.loads(line[6:])
        finally:
            conn.close()

    def wait_end(self, job_id):
        events = self.events(job_id)
        for name, job in events:
            if name == "end":
                events.close()
                return job
        raise AssertionError("the event stream of %s closed without its end" % job_id)

    def stop(self, sig=signal.SIGTERM):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        self.proc.wait()
        self.proc.stdout.close()
        err = self.stderr()
        self.err.close()
        os.unlink(self.err_path)
        # The sanitizer build's reports (a leak, undefined behaviour) end up here.
        assert "Sanitizer" not in err and "runtime error:" not in err, err[-4000:]
        return self.proc.returncode


class Emulator:
    """zuvemu on a TCP port of loopback, its state written to a file when it ends."""

    def __init__(self, folder, name, extra=(), listen="127.0.0.1:0"):
        self.save = os.path.join(folder, name + ".json")
        self.proc = subprocess.Popen(program("zuvemu") + ["-", "--listen", listen, "--save", native(self.save)] + list(extra),
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode()
        m = re.search(r"ready on (tcp:\S+)", line)
        assert m, line
        self.target = m.group(1)

    def closures(self):
        return self.counter(40)

    def counter(self, counter_id):
        out = subprocess.run(program("zuvlink") + [self.target, "counter", str(counter_id)], capture_output=True, check=True).stdout
        return int(json.loads(out)[1])

    def receipts(self):
        """The day's fiscal receipts."""
        return self.counter(30)

    def document_open(self):
        out = subprocess.run(program("zuvlink") + [self.target, "app", "1000"], capture_output=True, check=True).stdout
        return out.decode().split()[1] == "1"

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait()
        self.proc.stdout.close()


def zuvnolva_files(folder, config):
    """Runs ZuvNolva on the built-in image; returns its data folder."""
    home = os.path.join(folder, "zuvnolva")
    os.makedirs(home)
    with open(os.path.join(home, "NOLVACNF.INI"), "w", newline="") as f:
        f.write(config)
    env = dict(os.environ, ZUVNOLVA_HOME=native(home), ZUVNOLVA_COM1="emu:", ZUVNOLVA_NO_WINDOW="1",
               ZUVNOLVA_MESSAGES="stderr")
    data = home
    if ARGS.wine_common_data:
        # On Windows the launcher's data folder is the system's common one.
        data = ARGS.wine_common_data
        os.makedirs(data, exist_ok=True)
        for entry in os.listdir(data):
            target = os.path.join(data, entry)
            shutil.rmtree(target) if os.path.isdir(target) else os.unlink(target)
    run = subprocess.run(program("zuvnolva"), env=env, capture_output=True)
    assert run.returncode == 0, run.stderr
    return data


class ServiceTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zuvd-test-")
        self.data = os.path.join(self.folder, "data")
        self.started = []

    def tearDown(self):
        for p in self.started:
            p.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def zuvd(self, registers, **kw):
        z = Zuvd(kw.pop("data", self.data), registers, **kw)
        self.started.append(z)
        return z

    def emulator(self, extra=()):
        return self.emulator_named("register", extra)

    def emulator_named(self, name, extra=()):
        e = Emulator(self.folder, name, extra)
        self.started.append(e)
        return e

    def test_every_endpoint_on_two_registers(self):
        z = self.zuvd(["a=emu:", "b=emu:"])
        status, regs, _ = z.request("GET", "/api/v1/registers")
        self.assertEqual(status, 200)
        self.assertEqual([(r["id"], r["port"], r["queued"]) for r in regs], [("a", "emu:", 0), ("b", "emu:", 0)])
        self.assertTrue(all(r["state"] in ("idle", "busy", "offline") for r in regs))

        status, reg, _ = z.request("GET", "/api/v1/registers/b")
        self.assertEqual(status, 200, reg)
        self.assertEqual(reg["serial_number"], "99QTN012")
        self.assertEqual(reg["key_position"], "ok")
        self.assertFalse(reg["closure_required"])
        self.assertTrue(reg["connection"]["ok"])
        self.assertIn("Zuv_WM_DLL", reg["driver"]["revision"])

        # Both registers at once; each job followed on its event stream from its start.
        ids = {}
        for r in ("a", "b"):
            status, job, _ = z.post_job(r, dict(IVA_JOB, id="both-" + r))
            self.assertIn(status, (200, 202), job)
            self.assertEqual(job["register"], r)
            ids[r] = job["id"]
        for r, job_id in ids.items():
            names = []
            events = z.events(job_id)
            for name, job in events:
                names.append(name)
                if name == "end":
                    break
            events.close()
            self.assertEqual(names[0], "state" if len(names) > 1 else "end")
            self.assertEqual(names[-1], "end")
            self.assertEqual(job["state"], "done", job)
            self.assertEqual([(x["code"], x["kind"], x["label"], x["ok"], x["file"]) for x in job["results"]], [
                (2, "REPORT_DOWN", "IVA", True, "SRW_TOTIVA.TXT"),
                (1, "REPORT_DOWN", "REPARTI", True, "SRW_TOTREPARTI.TXT"),
                (301, "FUNZIONE", "LETTURA CHIUSURA FISCALE", True, "SRW_FISC.TXT"),
                (200, "REPORT_DGFE", "DGFE_X_DATE", True, "DFGE_20240301_20240305.txt")])
            for key in ("created", "started", "finished"):
                self.assertRegex(job[key], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")

        # A client that connects after the end gets the job's state at once, as its end.
        self.assertEqual([n for n, _ in z.events(ids["a"])], ["end"])

        # The job's files are those of ZuvNolva with the same functions on the same image.
        home = zuvnolva_files(self.folder, IVA_CONFIG)
        for name in ("SRW_TOTIVA.TXT", "SRW_TOTREPARTI.TXT", "DFGE_20240301_20240305.txt"):
            status, content, resp = z.request("GET", "/api/v1/jobs/%s/files/%s" % (ids["b"], name))
            self.assertEqual(status, 200, name)
            self.assertEqual(resp.getheader("Content-Type"), "text/plain; charset=windows-1252")
            with open(os.path.join(home, name), "rb") as f:
                self.assertEqual(content, f.read(), name)
        # Only names of the job's results; nothing else of its folder or beyond.
        for name in ("ENDNOLVA.TXT", "NOLVACNF.INI", "..%2Fzuvd.sqlite", "SRW_TOTPLU.TXT"):
            status, err, _ = z.request("GET", "/api/v1/jobs/%s/files/%s" % (ids["b"], name))
            self.assertEqual(status, 404, name)
            self.assertIn("error", err)

        status, job, _ = z.request("GET", "/api/v1/jobs/" + ids["a"])
        self.assertEqual((status, job["id"], job["task_id"]), (200, ids["a"], "both-a"))

        # The list: newest first, with filters.
        status, post, _ = z.post_job("a", {"downloads": ["PLU"], "wait": 60})
        self.assertEqual((status, post["state"]), (200, "done"))
        status, listed, _ = z.request("GET", "/api/v1/jobs")
        self.assertEqual([j["id"] for j in listed], [post["id"], ids["b"], ids["a"]])
        status, listed, _ = z.request("GET", "/api/v1/jobs?register=a&state=done&limit=1")
        self.assertEqual([j["id"] for j in listed], [post["id"]])
        status, listed, _ = z.request("GET", "/api/v1/jobs?register=b&state=failed")
        self.assertEqual(listed, [])

        # An upload sent as lines, and a register's own file.
        status, up, _ = z.post_job("b", {"uploads": [{"table": "REPARTI", "lines": ["1|REPARTO UNO|0,00|1"]}], "wait": 60})
        self.assertEqual(status, 200, up)
        self.assertEqual(len(up["results"]), 1)
        self.assertEqual(up["results"][0]["kind"], "REPORT_UP")
        self.assertEqual(up["results"][0]["file"], "LOAD_REPARTI.TXT")
        status, up, _ = z.post_job("b", {"uploads": [{"table": "REPARTI", "file": "NOT_THERE.TXT"}], "wait": 60})
        self.assertEqual((status, up["state"], up["results"][0]["ok"]), (200, "failed", False))

        status, err, _ = z.request("DELETE", "/api/v1/jobs/" + ids["a"])
        self.assertEqual(status, 409)
        self.assertIn("already ended (done)", err["error"])

    def test_a_register_that_is_not_there_is_offline_and_others_go_on(self):
        z = self.zuvd(["gone=" + native(os.path.join(self.folder, "no-such-device")), "here=emu:"])
        status, err, _ = z.request("GET", "/api/v1/registers/gone")
        self.assertEqual(status, 503)
        self.assertIn("gone", err["error"])
        status, job, _ = z.post_job("gone", {"downloads": ["IVA"], "wait": 60})
        self.assertEqual((status, job["state"], job["results"]), (200, "failed", []))
        status, regs, _ = z.request("GET", "/api/v1/registers")
        self.assertEqual({r["id"]: r["state"] for r in regs}["gone"], "offline")
        status, job, _ = z.post_job("here", {"downloads": ["IVA"], "wait": 60})
        self.assertEqual((status, job["state"]), (200, "done"))

    def test_cancel_a_queued_job_and_stop_a_running_one(self):
        emu = self.emulator(["--report-ms", "4000"])
        z = self.zuvd(["r=" + emu.target])
        status, first, _ = z.post_job("r", {"z_report": True, "downloads": ["IVA"]})
        self.assertEqual(status, 202)
        # The register prints its Z report: the job is running and stays so meanwhile.
        events = z.events(first["id"])
        self.addCleanup(events.close)
        for name, job in events:
            if job["progress"]["function"] == "LETTURA CHIUSURA FISCALE":
                break
        status, second, _ = z.post_job("r", {"downloads": ["IVA"]})
        self.assertEqual((status, second["state"]), (202, "queued"))
        status, regs, _ = z.request("GET", "/api/v1/registers")
        self.assertEqual((regs[0]["state"], regs[0]["queued"]), ("busy", 1))
        status, cancelled, _ = z.request("DELETE", "/api/v1/jobs/" + second["id"])
        self.assertEqual((status, cancelled["state"]), (202, "interrupted"))
        status, stopping, _ = z.request("DELETE", "/api/v1/jobs/" + first["id"])
        self.assertEqual(status, 202)
        for name, job in events:
            if name == "end":
                break
        self.assertEqual(job["state"], "interrupted")
        # The Z report ran to its end; the download after it was never asked.
        self.assertEqual([(x["code"], x["ok"]) for x in job["results"]], [(2, True), (300, True)])
        status, job, _ = z.request("GET", "/api/v1/jobs/" + second["id"])
        self.assertEqual((job["state"], job["started"], job["results"]), ("interrupted", None, []))
        self.assertEqual(z.request("DELETE", "/api/v1/jobs/" + first["id"])[0], 409)

    def test_a_hundred_posts_of_one_task_id_make_one_run(self):
        emu = self.emulator()
        before = emu.closures()
        z = self.zuvd(["r=" + emu.target])
        body = {"id": "z-of-the-day", "z_report": True}

        def post(n):
            return z.post_job("r", dict(body, wait=60) if n % 10 == 0 else body)

        with concurrent.futures.ThreadPoolExecutor(max_workers=16) as pool:
            answers = list(pool.map(post, range(100)))
        self.assertEqual(len({a[1]["id"] for a in answers}), 1)
        self.assertTrue(all(a[0] in (200, 202) for a in answers), [a[0] for a in answers])
        self.assertLessEqual(sum(1 for a in answers if a[0] == 202), 1, "only the POST that added the job")
        job = z.wait_end(answers[0][1]["id"])
        self.assertEqual(job["state"], "done", job)
        status, again, _ = z.post_job("r", body)
        self.assertEqual((status, again["id"]), (200, job["id"]))
        status, listed, _ = z.request("GET", "/api/v1/jobs?register=r")
        self.assertEqual(len(listed), 1)
        z.stop()
        self.started.remove(z)
        self.assertEqual(emu.closures(), before + 1)

    def test_killed_mid_job_then_restarted(self):
        emu = self.emulator(["--report-ms", "3000"])
        before = emu.closures()
        z = self.zuvd(["r=" + emu.target])
        body = {"id": "kill-1", "downloads": ["IVA"], "z_report": True}
        status, job, _ = z.post_job("r", body)
        self.assertEqual(status, 202)
        events = z.events(job["id"])
        for name, seen in events:
            if seen["progress"]["function"] == "LETTURA CHIUSURA FISCALE":
                break
        events.close()
        self.assertEqual(z.stop(signal.SIGKILL), -signal.SIGKILL)
        self.started.remove(z)

        z = self.zuvd(["r=" + emu.target])
        status, after, _ = z.request("GET", "/api/v1/jobs/" + job["id"])
        self.assertEqual(after["state"], "interrupted")
        self.assertEqual([(x["code"], x["ok"]) for x in after["results"]], [(2, True)], "the download's result is kept")
        status, replay, _ = z.post_job("r", dict(body, wait=5))
        self.assertEqual((status, replay["id"], replay["state"]), (200, job["id"], "interrupted"))
        status, listed, _ = z.request("GET", "/api/v1/jobs")
        self.assertEqual(len(listed), 1, "nothing ran again by itself")
        # The next Z job settles the one in flight through the register's once-only record.
        status, next_z, _ = z.post_job("r", {"id": "kill-2", "z_report": True, "wait": 120})
        self.assertEqual((status, next_z["state"]), (200, "done"), next_z)
        z.stop()
        self.started.remove(z)
        self.assertEqual(emu.closures(), before + 1, "one Z report in all")

    def test_sigterm_stops_the_running_job_at_its_next_step(self):
        if ARGS.runner:
            self.skipTest("Wine ends a program on SIGTERM at once")
        emu = self.emulator(["--report-ms", "2000"])
        before = emu.closures()
        z = self.zuvd(["r=" + emu.target])
        status, job, _ = z.post_job("r", {"id": "t", "z_report": True, "journal": {"from": "2024-03-01", "to": "2024-03-05"}})
        events = z.events(job["id"])
        for name, seen in events:
            if seen["progress"]["function"] == "LETTURA CHIUSURA FISCALE":
                break
        events.close()
        self.assertEqual(z.stop(signal.SIGTERM), 0)
        self.started.remove(z)
        z = self.zuvd(["r=" + emu.target])
        status, after, _ = z.request("GET", "/api/v1/jobs/" + job["id"])
        self.assertEqual(after["state"], "interrupted")
        # The status of the Z report shows just before its call: the signal lands while the
        # register prints it (nearly always: it takes 2 s) or just before the call. Either way
        # a Z report that was made ran to its end and was recorded, one that was not is not in
        # the results, and the journal after it was never asked.
        results = [(x["code"], x["ok"]) for x in after["results"]]
        self.assertIn(results, ([(300, True)], []), after)
        self.assertEqual(emu.closures() - before, len(results), after)

    def test_a_z_report_whose_answer_was_lost_is_settled_not_repeated(self):
        # The register closes the day, then hangs up before its answer leaves. The job's run
        # opens the line again and repeats the Z, which learns from the register, through the
        # once-only record in the register's data folder, that the day is closed.
        emu = self.emulator(["--hang-up-after-op", "19"])
        before = emu.closures()
        z = self.zuvd(["r=" + emu.target, "other=emu:"])
        status, job, _ = z.post_job("r", {"z_report": True, "wait": 120})
        self.assertEqual(status, 200, job)
        self.assertEqual([(x["code"], x["ok"]) for x in job["results"]], [(300, True)])
        # The register's other jobs and the other register go on.
        self.assertEqual(z.post_job("other", {"downloads": ["IVA"], "wait": 60})[1]["state"], "done")
        z.stop()
        self.started.remove(z)
        self.assertEqual(emu.closures(), before + 1, job)
        with open(os.path.join(self.data, "registers", "r", "SRW_LOG.TXT"), "rb") as log:
            self.assertIn(b"STATUS: LINE LOST, RETRY 1", log.read())

    def test_faulted_lines_under_jobs_of_both_registers(self):
        # Frames lost and damaged on both lines; every job ends, and no Z report runs twice.
        emus = {name: self.emulator_named(name, ["--drop", "0.05", "--corrupt", "0.03", "--seed", str(seed)])
                for name, seed in (("x", 11), ("y", 12))}
        before = {name: e.closures() for name, e in emus.items()}
        z = self.zuvd(["%s=%s" % (name, e.target) for name, e in emus.items()])
        posted = []
        for n in range(4):
            for name in emus:
                status, job, _ = z.post_job(name, {"downloads": ["IVA", "REPARTI"], "z_report": True})
                self.assertEqual(status, 202)
                posted.append(job["id"])
        ended = [z.wait_end(job_id) for job_id in posted]
        z.stop()
        self.started.remove(z)
        for job in ended:
            self.assertIn(job["state"], ("done", "failed"), job)
            codes = [x["code"] for x in job["results"]]
            self.assertEqual(codes, [2, 1, 300][:len(codes)], job)  # the run's order; a line lost for good ends it
        for name, e in emus.items():
            z_ok = sum(1 for j in ended if j["register"] == name for x in j["results"] if x["code"] == 300 and x["ok"])
            done = e.closures() - before[name]
            self.assertGreaterEqual(done, z_ok, name)
            self.assertLessEqual(done, z_ok + 1, name)

    SALE = {"id": "sale-1",
            "lines": [{"department": 1, "quantity": "2", "price": "3,80"}, {"plu": 3},
                      {"barcode": "8001234567890", "quantity": "6", "description": "ACQUA"}],
            "adjustments": [{"kind": "discount", "percent": "10"}],
            "payments": [{"type": 3, "number": 2, "amount": "5,00"}, {"type": 1, "amount": "20,00"}],
            "fiscal_code": "RSSMRA80A01H501U"}

    def test_two_hundred_posts_of_one_receipt_id_book_one_receipt(self):
        emu = self.emulator()
        before = emu.receipts()
        z = self.zuvd(["r=" + emu.target])
        with concurrent.futures.ThreadPoolExecutor(max_workers=16) as pool:
            answers = list(pool.map(lambda n: z.post_receipt("r", self.SALE), range(200)))
        self.assertEqual({a[0] for a in answers}, {200})
        self.assertEqual(len({json.dumps(a[1], sort_keys=True) for a in answers}), 1)
        booked = answers[0][1]
        # 7,60 + 3,49 + 2,70 = 13,79, less 10 % (1,38): 12,41.
        self.assertEqual((booked["state"], booked["total"], booked["change"], booked["number"]),
                         ("booked", "12,41", "12,59", before + 1), booked)
        self.assertEqual([x["code"] for x in booked["lines"]], [0, 0, 0])
        self.assertEqual([x["code"] for x in booked["payments"]], [0, 0])
        self.assertEqual(emu.receipts(), before + 1)
        status, got, _ = z.request("GET", "/api/v1/registers/r/receipts/sale-1")
        self.assertEqual((status, got), (200, booked))
        status, other, _ = z.post_receipt("r", dict(self.SALE, fiscal_code="01234567890"))
        self.assertEqual(status, 409)
        self.assertIn("sale-1", other["error"])
        # Across a restart the id still names that receipt, and only it.
        z.stop()
        self.started.remove(z)
        z = self.zuvd(["r=" + emu.target])
        status, again, _ = z.post_receipt("r", self.SALE)
        self.assertEqual((status, again), (200, booked))
        self.assertEqual(emu.receipts(), before + 1)
        self.assertFalse(emu.document_open())

    def test_killed_mid_receipt_then_restarted(self):
        # A long receipt, the service killed while it is on the register (or before or after:
        # wherever the kill lands, the same holds): after the restart the receipt is booked once
        # or not at all, nothing is open on the register, and a replay answers what became of it.
        emu = self.emulator()
        before = emu.receipts()
        z = self.zuvd(["r=" + emu.target])
        long_sale = dict(self.SALE, id="long", lines=[{"department": 1 + n % 5, "price": "1,00"} for n in range(400)],
                         adjustments=[], payments=[{"type": 1, "amount": "500,00"}])
        z.request("GET", "/api/v1/registers/r")  # the register's thread is up and idle
        conn = http.client.HTTPConnection("127.0.0.1", z.port)
        conn.request("POST", "/api/v1/registers/r/receipts", body=json.dumps(long_sale))
        z.request("GET", "/api/v1/registers/r/receipts/long")  # stored, or not yet
        self.assertEqual(z.stop(signal.SIGKILL), -signal.SIGKILL)
        self.started.remove(z)
        conn.close()

        z = self.zuvd(["r=" + emu.target])
        status, replay, _ = z.post_receipt("r", long_sale)
        self.assertEqual(status, 200, replay)
        self.assertIn(replay["state"], ("booked", "annulled", "failed"), replay)
        self.assertEqual(emu.receipts() - before, 1 if replay["state"] == "booked" else 0, replay)
        self.assertFalse(emu.document_open())

    def test_a_receipt_left_open_by_a_process_that_died_is_annulled_at_the_next_start(self):
        # The state a kill mid-receipt leaves: the receipt's record says it is running and was
        # opened, and the register holds it open with its first lines.
        emu = self.emulator()
        before = emu.receipts()
        z = self.zuvd(["r=" + emu.target])
        z.stop()
        self.started.remove(z)
        for frame in (["1020", "0"], ["1021", "1", "", "1"]):
            subprocess.run(program("zuvlink") + [emu.target, "app"] + frame, capture_output=True, check=True)
        self.assertTrue(emu.document_open())
        progress = {"state": "running", "open_sent": True, "opened": True, "receipts_before": before, "lines": [0],
                    "adjustments": [], "payments": [], "total": "", "change": "", "number": 0, "reason": ""}
        db = sqlite3.connect(os.path.join(self.data, "zuvd.sqlite"))
        canonical = json.dumps(self.SALE, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
        db.execute("INSERT INTO receipts (register, client_id, request, state, progress, created) VALUES (?, ?, ?, ?, ?, ?)",
                   ("r", self.SALE["id"], canonical, "running", json.dumps(progress), "2026-12-17T10:00:00Z"))
        db.commit()
        db.close()

        z = self.zuvd(["r=" + emu.target])
        # The register's thread settles it first; a replay waits for that and answers it.
        status, replay, _ = z.post_receipt("r", self.SALE)
        self.assertEqual((status, replay["state"]), (200, "annulled"), replay)
        self.assertIn("stopped mid-way", replay["reason"])
        self.assertFalse(emu.document_open())
        self.assertEqual(emu.receipts(), before)
        status, got, _ = z.request("GET", "/api/v1/registers/r/receipts/" + self.SALE["id"])
        self.assertEqual((status, got), (200, replay))

    def test_an_unsettled_receipt_is_settled_by_a_replay_once_the_register_answers(self):
        # The record of a receipt that was under way when its register went away.
        z = self.zuvd(["r=emu:"])
        z.stop()
        self.started.remove(z)
        progress = {"state": "unsettled", "open_sent": True, "opened": True, "receipts_before": 14,
                    "closures_before": 127, "grand_total_before": 25431075, "lines": [0], "adjustments": [],
                    "payments": [], "total": "", "change": "", "number": 0,
                    "reason": "the line failed at line 2 (request 64: the line is gone); the line could not be opened"}
        db = sqlite3.connect(os.path.join(self.data, "zuvd.sqlite"))
        canonical = json.dumps(self.SALE, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
        db.execute("INSERT INTO receipts (register, client_id, request, state, progress, created) VALUES (?, ?, ?, ?, ?, ?)",
                   ("r", self.SALE["id"], canonical, "unsettled", json.dumps(progress), "2026-12-17T10:00:00Z"))
        db.commit()
        db.close()
        free = socket.socket()
        free.bind(("127.0.0.1", 0))
        port = free.getsockname()[1]
        free.close()

        z = self.zuvd(["r=tcp:127.0.0.1:%d" % port])
        status, away, _ = z.post_receipt("r", self.SALE)
        self.assertEqual((status, away["state"]), (202, "unsettled"), away)
        self.assertTrue(away["reason"].startswith("the line failed at line 2"), away)
        status, blocked, _ = z.post_receipt("r", dict(self.SALE, id="next"))
        self.assertEqual((status, blocked["state"]), (200, "failed"), blocked)
        self.assertIn("must be settled first", blocked["reason"])

        emu = Emulator(self.folder, "back", listen="127.0.0.1:%d" % port)
        self.started.append(emu)
        status, settled, _ = z.post_receipt("r", self.SALE)
        self.assertEqual((status, settled["state"]), (200, "annulled"), settled)
        self.assertTrue(settled["reason"].startswith("the line failed at line 2"), settled)
        self.assertEqual(emu.receipts(), 14)
        self.assertFalse(emu.document_open())

    def test_receipts_posted_together_are_each_booked_in_turn(self):
        emu = self.emulator()
        before = emu.receipts()
        z = self.zuvd(["r=" + emu.target])
        ids = ["together-%d" % n for n in range(12)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=12) as pool:
            answers = list(pool.map(lambda i: z.post_receipt("r", dict(self.SALE, id=i)), ids))
        self.assertEqual([(a[0], a[1]["state"]) for a in answers], [(200, "booked")] * len(ids), answers)
        self.assertEqual(sorted(a[1]["number"] for a in answers), list(range(before + 1, before + 1 + len(ids))))
        self.assertEqual(emu.receipts(), before + len(ids))

    def test_receipt_bad_input_names_the_line_and_field(self):
        z = self.zuvd(["r=emu:"])
        cases = [
            ("/api/v1/registers/x/receipts", self.SALE, 404, "unknown register \"x\""),
            ("/api/v1/registers/r/receipts", dict(self.SALE, lines=[{"department": 1}, {"department": 2, "price": "1.50"}]),
             422, 'line 2, field "price": "1.50"'),
            ("/api/v1/registers/r/receipts", dict(self.SALE, lines=[{"plu": 1, "quantity": "1,0001"}]), 422,
             'line 1, field "quantity"'),
            ("/api/v1/registers/r/receipts", dict(self.SALE, payments=[{"type": 1, "amount": "-1,00"}]), 422,
             'payment 1, field "amount"'),
            ("/api/v1/registers/r/receipts", dict(self.SALE, password="x"), 400, 'unknown field "password"'),
            ("/api/v1/registers/r/receipts", "{", 400, "malformed JSON"),
        ]
        for path, body, status, says in cases:
            got, answer, _ = z.request("POST", path, body)
            self.assertEqual(got, status, (body, answer))
            self.assertIn(says, answer["error"])
        status, answer, _ = z.request("GET", "/api/v1/registers/r/receipts/never")
        self.assertEqual(status, 404)
        self.assertIn("never", answer["error"])

    def test_the_operators_password_comes_from_its_file_and_is_shown_nowhere(self):
        emu = self.emulator()
        secret = os.path.join(self.folder, "password")
        with open(secret, "w") as f:
            f.write("s3gr3t0-Pwd\n")
        z = self.zuvd(["r=" + emu.target], extra=["--operator-password-file", native(secret)])
        status, booked, raw = z.post_receipt("r", dict(self.SALE, id="op", operator={"id": 4}))
        self.assertEqual((status, booked["state"]), (200, "booked"), booked)
        self.assertNotIn(b"s3gr3t0", raw.getheader("Content-Type", "").encode() + json.dumps(booked).encode())
        log = z.stderr()
        z.stop()
        self.started.remove(z)
        self.assertNotIn("s3gr3t0", log)
        for root, _, files in os.walk(self.data):
            for name in files:
                with open(os.path.join(root, name), "rb") as f:
                    self.assertNotIn(b"s3gr3t0", f.read(), name)
        bad = subprocess.run(program("zuvd") + ["--operator-password-file", native(os.path.join(self.folder, "none"))],
                             capture_output=True)
        self.assertEqual(bad.returncode, 2)
        self.assertIn(b"--operator-password-file", bad.stderr)

    def test_receipts_on_faulted_lines_book_once_or_are_annulled(self):
        # Frames lost and damaged, and a register that hangs up every line after 12 frames (a
        # receipt takes about 20): each receipt ends booked or annulled, each booked one is on
        # the register once, and none is left open.
        for extra in (["--drop", "0.05", "--corrupt", "0.03", "--seed", "21"], ["--disconnect-after", "12"]):
            with self.subTest(faults=extra):
                emu = self.emulator_named("faulty%d" % len(extra), extra)
                before = emu.receipts()
                z = self.zuvd(["r=" + emu.target], data=os.path.join(self.folder, "data%d" % len(extra)))
                ended = [z.post_receipt("r", dict(self.SALE, id="f-%d" % n))[1] for n in range(6)]
                for r in ended:
                    self.assertIn(r["state"], ("booked", "annulled", "failed"), r)
                    if r["state"] != "booked":
                        self.assertTrue(r["reason"], r)
                booked = sum(1 for r in ended if r["state"] == "booked")
                z.stop()
                self.started.remove(z)
                self.assertEqual(emu.receipts() - before, booked, ended)
                self.assertFalse(emu.document_open())
                if "--disconnect-after" in extra:
                    self.assertEqual(booked, 0, ended)

    def test_bad_input_gets_its_status_and_message(self):
        z = self.zuvd(["a=emu:"])
        cases = [
            ("POST", "/api/v1/registers/nope/jobs", {"downloads": ["IVA"]}, 404, 'unknown register "nope"'),
            ("POST", "/api/v1/registers/a/jobs", "{not json", 400, "malformed JSON"),
            ("POST", "/api/v1/registers/a/jobs", {"downloads": ["IVA"], "extra": 1}, 400, 'unknown field "extra"'),
            ("POST", "/api/v1/registers/a/jobs", {"downloads": "IVA"}, 400, '"downloads" must be an array'),
            ("POST", "/api/v1/registers/a/jobs", {"downloads": ["CASSA"]}, 422, 'unknown table "CASSA"'),
            ("POST", "/api/v1/registers/a/jobs", {"uploads": [{"table": "IVA", "file": "../x"}]}, 422,
             '"uploads[0].file": "../x" is not a plain file name'),
            ("POST", "/api/v1/registers/a/jobs", {"journal": {"from": "2024-02-30", "to": "2024-03-01"}}, 422,
             '"journal.from": "2024-02-30" is not a calendar date'),
            ("POST", "/api/v1/registers/a/jobs", "x" * (8 * 1024 * 1024 + 1), 413, "larger than 8 MB"),
            ("GET", "/api/v1/registers/nope", None, 404, 'unknown register "nope"'),
            ("GET", "/api/v1/jobs/0123456789abcdef0123456789abcdef", None, 404, "no job"),
            ("GET", "/api/v1/jobs/../../etc/passwd", None, 404, ""),
            ("GET", "/api/v1/jobs?state=lost", None, 422, 'parameter "state": "lost"'),
            ("GET", "/api/v1/jobs?limit=0", None, 422, 'parameter "limit": "0"'),
            ("GET", "/api/v1/jobs?register=zz", None, 404, 'unknown register "zz"'),
            ("GET", "/api/v1/jobs?colour=red", None, 400, 'unknown parameter "colour"'),
            ("DELETE", "/api/v1/jobs/0123456789abcdef0123456789abcdef", None, 404, "no job"),
        ]
        for method, path, body, want, says in cases:
            status, err, _ = z.request(method, path, body)
            self.assertEqual(status, want, (method, path, err))
            self.assertIsInstance(err, dict, path)
            self.assertIn(says, err["error"], path)
        status, job, _ = z.post_job("a", {"id": "same", "downloads": ["IVA"], "wait": 60})
        self.assertEqual(status, 200)
        status, err, _ = z.post_job("a", {"id": "same", "downloads": ["PLU"]})
        self.assertEqual(status, 409)
        self.assertIn('task id "same" belongs to job ' + job["id"], err["error"])
        # The service goes on after all that.
        self.assertEqual(z.post_job("a", {"downloads": ["IVA"], "wait": 60})[1]["state"], "done")

    def test_token_cors_and_the_demo(self):
        # Another address than loopback needs a token.
        run = subprocess.run(program("zuvd") + ["--listen", "0.0.0.0:0", "--data", native(self.data)], capture_output=True)
        self.assertEqual(run.returncode, 2)
        self.assertIn(b"--token-file", run.stderr)
        token = "s3cret-Token-0123456789"
        token_file = os.path.join(self.folder, "token")
        with open(token_file, "w") as f:
            f.write(token + "\n")
        z = self.zuvd([], listen="0.0.0.0:0", extra=["--token-file", native(token_file), "--allow-origin", "http://till.local"])
        for headers, want in [({}, 401), ({"Authorization": "Bearer wrong"}, 401),
                              ({"Authorization": "Bearer " + token + "x"}, 401), ({"Authorization": token}, 401),
                              ({"Authorization": "Bearer " + token}, 200)]:
            status, body, _ = z.request("GET", "/api/v1/registers", headers=headers)
            self.assertEqual(status, want, headers)
        self.assertEqual([r["id"] for r in body], ["demo"], "without --register: the emulated register demo")
        auth = {"Authorization": "Bearer " + token}
        _, _, resp = z.request("GET", "/api/v1/registers", headers=dict(auth, Origin="http://till.local"))
        self.assertEqual(resp.getheader("Access-Control-Allow-Origin"), "http://till.local")
        _, _, resp = z.request("GET", "/api/v1/registers", headers=dict(auth, Origin="http://evil.example"))
        self.assertIsNone(resp.getheader("Access-Control-Allow-Origin"))
        self.assertNotIn(token, z.stderr())
        plain = self.zuvd([], data=os.path.join(self.folder, "other"))
        _, _, resp = plain.request("GET", "/api/v1/registers", headers={"Origin": "http://till.local"})
        self.assertIsNone(resp.getheader("Access-Control-Allow-Origin"))

    def test_zuvd_alone_is_a_working_demo(self):
        z = self.zuvd([], data=None)
        self.assertTrue(z.data)
        status, job, _ = z.post_job("demo", {"downloads": ["IVA"], "wait": 60})
        self.assertEqual((status, job["state"]), (200, "done"))
        if not ARGS.runner:
            self.assertTrue(os.path.isdir(os.path.join(z.data, "registers", "demo")))
            shutil.rmtree(z.data, ignore_errors=True)

    def test_help(self):
        run = subprocess.run(program("zuvd") + ["--help"], capture_output=True)
        self.assertEqual(run.returncode, 0)
        for word in (b"--listen", b"--data", b"--register", b"--token-file", b"--allow-origin"):
            self.assertIn(word, run.stdout)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("zuvd", "zuvnolva", "zuvemu", "zuvlink"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--runner", default="", help="command the Windows programs run under (cmake/wine-run.sh PREFIX)")
    parser.add_argument("--wine-common-data", default="", help="the launcher's data folder in the Wine prefix")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
