#!/usr/bin/env python3
"""zuvd's web page in headless chromium, driven by Selenium: two emulated registers and one that
does not answer; the registers' fields, downloads and an X report run through the page with their
progress and a result file opened, a Z report with its confirmation moving the closure counter,
the history and its filters, the keyboard, English and the token.

Every wait blocks on the page's own change (a MutationObserver in the page answers the waiting
script) or on a line a program writes; no test measures time. Without chromium, chromedriver or
python3-selenium the test exits 77, which ctest reports as skipped.
"""
import argparse
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

ARGS = None
SKIPPED = 77


def browser_missing():
    """Why the browser test cannot run here, or None."""
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "python3-selenium is not installed for %s" % sys.executable
    for program in ("chromium", "chromedriver"):
        if not shutil.which(program):
            return "%s is not installed" % program
    return None


class Emulator:
    """zuvemu on a TCP port of loopback."""

    def __init__(self, extra=()):
        self.proc = subprocess.Popen([ARGS.zuvemu, "-", "--listen", "127.0.0.1:0"] + list(extra),
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode()
        m = re.search(r"ready on (tcp:\S+)", line)
        assert m, line
        self.target = m.group(1)

    def closures(self):
        out = subprocess.run([ARGS.zuvlink, self.target, "counter", "40"], capture_output=True, check=True).stdout
        return int(json.loads(out)[1])

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait()
        self.proc.stdout.close()


class Zuvd:
    """A zuvd process; its port is read from its ready line."""

    def __init__(self, data, registers, extra=()):
        cmd = [ARGS.zuvd, "--listen", "127.0.0.1:0", "--data", data]
        for r in registers:
            cmd += ["--register", r]
        self.err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(cmd + list(extra), stdout=subprocess.PIPE, stderr=self.err)
        line = self.proc.stdout.readline().decode()
        m = re.search(r"listening on \S+:(\d+) ", line)
        assert m, "zuvd did not start: %r %s" % (line, self.stderr())
        self.port = int(m.group(1))
        self.url = "http://127.0.0.1:%d/" % self.port

    def request(self, method, path, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port)
        conn.request(method, path, body=json.dumps(body) if body is not None else None, headers=headers or {})
        resp = conn.getresponse()
        data = resp.read()
        conn.close()
        if resp.getheader("Content-Type", "").startswith("application/json"):
            data = json.loads(data)
        return resp.status, data

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode(errors="replace")

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait()
        self.proc.stdout.close()
        err = self.stderr()
        self.err.close()
        # The sanitizer build's reports (a leak, undefined behaviour) end up here.
        assert "Sanitizer" not in err and "runtime error:" not in err, err[-4000:]
        return err


# Resolves when an element matching the selector (and holding the text, when one is given) is in
# the page: checked at once, then at each change of the page.
WAIT_FOR = """
const [selector, text, done] = arguments;
function found() {
  for (const node of document.querySelectorAll(selector))
    if (!text || node.textContent.includes(text)) return node;
  return null;
}
const now = found();
if (now) { done(now.textContent); return; }
const watch = new MutationObserver(() => {
  const node = found();
  if (node) { watch.disconnect(); done(node.textContent); }
});
watch.observe(document.documentElement, {subtree: true, childList: true, characterData: true, attributes: true});
"""

# The focused element: what it is, its label, and whether its focus shows.
FOCUSED = """
const e = document.activeElement;
if (!e || e === document.body) return null;
const style = getComputedStyle(e);
let label = e.getAttribute("aria-label") || "";
if (!label && e.labels && e.labels.length) label = Array.from(e.labels, (l) => l.textContent).join(" ");
if (!label && (e.tagName === "BUTTON" || e.tagName === "A")) label = e.textContent;
return {key: e.id || (e.tagName + ":" + e.textContent.trim() + ":" + (e.closest("tr") ? e.closest("tr").dataset.job : "")),
        tag: e.tagName, label: label.trim(),
        outline: style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0};
"""

# Every control a user can reach now: visible, enabled, outside closed dialogs.
CONTROLS = """
return Array.from(document.querySelectorAll("a[href], button, input, select, textarea"))
  .filter((e) => !e.disabled && e.getClientRects().length > 0 && !e.closest("dialog:not([open])"))
  .map((e) => e.id || (e.tagName + ":" + e.textContent.trim() + ":" + (e.closest("tr") ? e.closest("tr").dataset.job : "")));
"""


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from selenium import webdriver  # noqa: F401
        cls.folder = tempfile.mkdtemp(prefix="zuvd-page-test-")
        # Register a prints its reports slowly enough for the page to watch the X report run.
        cls.emu_a = Emulator(["--report-ms", "4000"])
        cls.emu_b = Emulator()
        cls.zuvd = Zuvd(os.path.join(cls.folder, "data"),
                        ["cassa-1=" + cls.emu_a.target, "cassa-2=" + cls.emu_b.target,
                         "spento=" + os.path.join(cls.folder, "no-such-device")])
        cls.driver = cls.browser("it-IT")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.zuvd.stop()
        cls.emu_a.stop()
        cls.emu_b.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    @staticmethod
    def browser(language):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--window-size=1200,1500", "--lang=" + language):
            options.add_argument(arg)
        options.add_experimental_option("prefs", {"intl.accept_languages": language})
        driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
        # A bound on any one wait, not a measure: the register's slowest step is a report.
        driver.set_script_timeout(120)
        return driver

    # ---- helpers ----

    def open_page(self, driver=None):
        driver = driver or self.driver
        driver.get(self.zuvd.url)
        self.wait_for('body[data-ready="true"]', driver=driver)

    def wait_for(self, selector, text=None, driver=None):
        return (driver or self.driver).execute_async_script(WAIT_FOR, selector, text)

    def find(self, selector, driver=None):
        from selenium.webdriver.common.by import By
        return (driver or self.driver).find_element(By.CSS_SELECTOR, selector)

    def find_all(self, selector, driver=None):
        from selenium.webdriver.common.by import By
        return (driver or self.driver).find_elements(By.CSS_SELECTOR, selector)

    def screenshot(self, name, driver=None):
        if ARGS.screenshots:
            os.makedirs(ARGS.screenshots, exist_ok=True)
            (driver or self.driver).save_screenshot(os.path.join(ARGS.screenshots, name))

    def choose(self, selector, value):
        from selenium.webdriver.support.ui import Select
        Select(self.find(selector)).select_by_value(value)

    def run_job(self, register, downloads=(), x_report=False, z_report=False):
        """Fills the form and presses Esegui."""
        self.choose("#job-register", register)
        for box in self.find_all("#job-form input[type=checkbox]"):
            if box.is_selected():
                box.click()
        for d in downloads:
            self.find("#dl-" + d).click()
        if x_report:
            self.find("#x-report").click()
        if z_report:
            self.find("#z-report").click()
        self.find("#run").click()

    def row_cells(self, register):
        row = self.find('#registers tr.register[data-register="%s"]' % register)
        return {c: row.find_element("css selector", "." + c).text for c in ("name", "port", "state", "serial", "key", "closure", "queued")}

    def settled(self):
        """Blocks until the page has read the register and the history again after a job."""
        self.wait_for('#job[data-settled="true"]')

    # ---- tests ----

    def test_registers_fields_and_a_register_that_does_not_answer(self):
        self.open_page()
        self.wait_for('#registers tr.register[data-register="spento"][data-read="error"]')
        for reg, emu in (("cassa-1", self.emu_a), ("cassa-2", self.emu_b)):
            self.wait_for('#registers tr.register[data-register="%s"][data-read="ok"]' % reg)
            status, read = self.zuvd.request("GET", "/api/v1/registers/" + reg)
            self.assertEqual(status, 200, read)
            self.assertEqual(self.row_cells(reg), {"name": reg, "port": emu.target, "state": "libero",
                                                   "serial": read["serial_number"], "key": "corretta",
                                                   "closure": "no", "queued": "0"})
            self.assertTrue(read["serial_number"])
        error = self.find('#registers tr.register-error[data-register="spento"] td').text
        self.assertIn("Il registratore spento non risponde", error)
        self.assertIn("no-such-device", error)
        self.assertEqual(self.row_cells("spento")["serial"], "—")
        self.screenshot("zuvd-page-registers.png")

        # A job on it fails with no result, and the page says why.
        self.run_job("spento", downloads=["IVA"])
        self.wait_for('#job[data-state="failed"]')
        self.assertTrue(self.find("#no-results").is_displayed())
        self.assertIn("non riuscito", self.find("#job-status").text)
        self.settled()
        self.assertEqual(self.row_cells("spento")["state"], "non in linea")

    def test_downloads_and_an_x_report_with_progress_and_a_result_file(self):
        self.open_page()
        self.run_job("cassa-1", downloads=["IVA", "REPARTI"], x_report=True)
        # The X report's step arrives from the event stream while the job runs.
        self.wait_for('#job[data-state="running"] #job-progress', "LETTURA CHIUSURA FISCALE")
        self.screenshot("zuvd-page-progress.png")
        self.wait_for('#job[data-state="done"]')
        self.settled()
        log = [li.text for li in self.find_all("#progress-log li")]
        self.assertIn("LETTURA CHIUSURA FISCALE", log)
        rows = [(r.find_element("css selector", "td:nth-child(1)").text, r.find_element("css selector", "td:nth-child(2)").text,
                 r.find_element("css selector", "td:nth-child(3)").text) for r in self.find_all("#results tbody tr")]
        job_id = self.find("#job").get_attribute("data-job")
        status, job = self.zuvd.request("GET", "/api/v1/jobs/" + job_id)
        self.assertEqual(status, 200)
        self.assertEqual(rows, [(r["label"], "OK" if r["ok"] else "NOTOK", r["file"] or "") for r in job["results"][:2]] +
                         [("Lettura chiusura fiscale (rapporto X)", "OK", job["results"][2]["file"])])
        self.assertEqual(job["results"][2]["code"], 301)
        self.assertEqual([r[1] for r in rows], ["OK", "OK", "OK"])
        self.assertEqual(rows[0][2], "SRW_TOTIVA.TXT")
        self.screenshot("zuvd-page-results.png")

        # The file opens in the page as the job stored it.
        self.find('#results a.file-link[href$="SRW_TOTIVA.TXT"]').click()
        self.wait_for('#file-view[data-file="SRW_TOTIVA.TXT"]:not([hidden])')
        status, stored = self.zuvd.request("GET", "/api/v1/jobs/%s/files/SRW_TOTIVA.TXT" % job_id)
        self.assertEqual(status, 200)
        shown = self.driver.execute_script("return document.getElementById('file-text').textContent")
        self.assertEqual(shown, stored.decode("cp1252"))
        self.assertTrue(shown.strip())
        self.assertEqual(self.driver.execute_script("return document.activeElement.id"), "h-file")
        self.screenshot("zuvd-page-file.png")

    def test_a_z_report_asks_first_and_moves_the_closure_counter(self):
        self.open_page()
        self.wait_for('#registers tr.register[data-register="cassa-2"][data-read="ok"]')
        before = self.emu_b.closures()
        _, jobs_before = self.zuvd.request("GET", "/api/v1/jobs?register=cassa-2")

        # Annulla: nothing is sent.
        self.run_job("cassa-2", z_report=True)
        self.wait_for("#z-dialog[open]")
        self.assertIn("cassa-2", self.find("#z-text").text)
        self.assertEqual(self.driver.execute_script("return document.activeElement.id"), "z-cancel")
        self.screenshot("zuvd-page-z-confirm.png")
        self.find("#z-cancel").click()
        self.wait_for("#z-dialog:not([open])")
        _, jobs = self.zuvd.request("GET", "/api/v1/jobs?register=cassa-2")
        self.assertEqual(jobs, jobs_before)
        self.assertEqual(self.emu_b.closures(), before)

        # Confermato: the closure is made and its number shown.
        self.find("#run").click()
        self.wait_for("#z-dialog[open]")
        self.find("#z-confirm").click()
        self.wait_for('#closure[data-state="done"]')
        self.settled()
        self.assertEqual(self.find("#job").get_attribute("data-state"), "done")
        after = self.emu_b.closures()
        self.assertEqual(after, before + 1)
        self.assertEqual(self.find("#closure").text, "Chiusura fiscale n. %d eseguita." % after)
        self.assertEqual(self.find('#results tbody tr[data-code="300"] td').text, "Chiusura fiscale (rapporto Z)")
        self.screenshot("zuvd-page-z-done.png")

    def test_an_upload_from_a_chosen_file_and_the_journal_for_a_date_range(self):
        # The register's own articles, as a download left them, are the file the user picks.
        status, job = self.zuvd.request("POST", "/api/v1/registers/cassa-2/jobs", {"downloads": ["ARTICOLI"], "wait": 120})
        self.assertEqual((status, job["state"]), (200, "done"), job)
        status, articles = self.zuvd.request("GET", "/api/v1/jobs/%s/files/%s" % (job["id"], job["results"][0]["file"]))
        self.assertEqual(status, 200)
        picked = os.path.join(self.folder, "articoli.txt")
        with open(picked, "wb") as f:
            f.write(articles)
        self.open_page()
        self.choose("#upload-table", "ARTICOLI")
        self.find("#upload-file").send_keys(picked)
        self.find("#journal").click()
        self.driver.execute_script("document.getElementById('journal-from').value = '2024-03-01';"
                                   "document.getElementById('journal-to').value = '2024-03-05';")
        self.choose("#job-register", "cassa-2")
        self.find("#run").click()
        self.wait_for('#job[data-settled="true"]')
        job_id = self.find("#job").get_attribute("data-job")
        status, job = self.zuvd.request("GET", "/api/v1/jobs/" + job_id)
        self.assertEqual([(r["kind"], r["label"], r["ok"]) for r in job["results"]],
                         [("REPORT_UP", "ARTICOLI", True), ("REPORT_DGFE", "DGFE_X_DATE", True)])
        self.assertEqual(job["results"][1]["file"], "DFGE_20240301_20240305.txt")
        self.assertEqual((job["state"], self.find("#job").get_attribute("data-state")), ("done", "done"))

    def test_history_newest_first_filtered_by_register_and_state(self):
        for reg, body in (("cassa-2", {"downloads": ["IVA"]}), ("spento", {"downloads": ["IVA"]}),
                          ("cassa-1", {"downloads": ["PAGAMENTI"]})):
            status, _ = self.zuvd.request("POST", "/api/v1/registers/%s/jobs" % reg, dict(body, wait=120))
            self.assertEqual(status, 200)
        self.open_page()
        self.wait_for('#history[data-loaded="limit=50"]')
        _, newest_first = self.zuvd.request("GET", "/api/v1/jobs?limit=50")
        shown = [r.get_attribute("data-job") for r in self.find_all("#history tbody tr")]
        self.assertEqual(shown, [j["id"] for j in newest_first])
        self.assertEqual(self.find("#history tbody tr:first-child td.register").text, "cassa-1")

        self.choose("#filter-register", "cassa-2")
        self.wait_for('#history[data-loaded="limit=50&register=cassa-2"]')
        registers = {r.text for r in self.find_all("#history tbody td.register")}
        self.assertEqual(registers, {"cassa-2"})
        self.choose("#filter-register", "")
        self.choose("#filter-state", "failed")
        self.wait_for('#history[data-loaded="limit=50&state=failed"]')
        states = [r.text for r in self.find_all("#history tbody td.state")]
        self.assertTrue(states)
        self.assertEqual(set(states), {"non riuscito"})
        self.assertEqual({r.text for r in self.find_all("#history tbody td.register")}, {"spento"})
        self.screenshot("zuvd-page-history.png")
        self.choose("#filter-state", "")
        self.wait_for('#history[data-loaded="limit=50"]')

        # A job of the history shows its results.
        self.find('#history tbody tr[data-job="%s"] button' % newest_first[0]["id"]).click()
        self.wait_for('#job[data-job="%s"]' % newest_first[0]["id"])
        self.assertEqual(self.find("#results tbody td").text, "PAGAMENTI")

    def test_every_control_is_reached_by_tab_with_a_label_and_a_visible_focus(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        self.zuvd.request("POST", "/api/v1/registers/cassa-2/jobs", {"downloads": ["IVA"], "wait": 120})
        self.open_page()
        self.wait_for('#history tbody tr')
        self.find("#refresh")  # the page is there
        controls = set(self.driver.execute_script(CONTROLS))
        self.assertIn("run", controls)
        self.assertIn("upload-file", controls)
        reached = {}
        self.driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
        # Date inputs take several Tabs (day, month, year); the bound only ends a page that traps focus.
        for _ in range(len(controls) * 4 + 10):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            focused = self.driver.execute_script(FOCUSED)
            if focused is None:
                continue
            reached[focused["key"]] = focused
            if controls <= set(reached):
                break
        self.assertEqual(controls - set(reached), set(), "controls Tab never reached")
        for key, f in reached.items():
            self.assertTrue(f["label"], "%s has no text label" % key)
            self.assertTrue(f["outline"], "%s shows no focus" % key)

    def test_english_and_the_token_asked_once_per_session(self):
        token = "page-Token-0123456789"
        token_file = os.path.join(self.folder, "token")
        with open(token_file, "w") as f:
            f.write(token + "\n")
        guarded = Zuvd(os.path.join(self.folder, "guarded"), ["cassa-1=emu:"], ["--token-file", token_file])
        driver = self.browser("en-US")
        try:
            # The page itself loads without the token; the API asks for it.
            status, _ = guarded.request("GET", "/")
            self.assertEqual(status, 200)
            status, _ = guarded.request("GET", "/api/v1/registers")
            self.assertEqual(status, 401)
            driver.get(guarded.url)
            self.wait_for("#token-dialog[open]", driver=driver)
            self.assertEqual(driver.execute_script("return document.documentElement.lang"), "en")
            self.assertEqual(self.find("#h-registers", driver).text, "Registers")
            self.screenshot("zuvd-page-token.png", driver)
            self.find("#token-input", driver).send_keys("wrong")
            self.find("#token-enter", driver).click()
            self.wait_for('#token-dialog[open] #token-wrong:not([hidden])', driver=driver)
            self.find("#token-input", driver).send_keys(token)
            self.find("#token-enter", driver).click()
            self.wait_for('#registers tr.register[data-register="cassa-1"][data-read="ok"]', driver=driver)
            self.assertEqual(self.find('#registers tr.register[data-register="cassa-1"] .state', driver).text, "idle")
            # Loaded again in the same tab: not asked again.
            driver.get(guarded.url)
            self.wait_for('body[data-ready="true"]', driver=driver)
            self.assertFalse(driver.execute_script("return document.getElementById('token-dialog').open"))
            self.wait_for('#registers tr.register[data-register="cassa-1"][data-read="ok"]', driver=driver)
            self.assertEqual(self.find('#registers th', driver).text, "Name")
        finally:
            driver.quit()
            log = guarded.stop()
        self.assertIn("GET /api/v1/registers 401", log)
        self.assertNotIn(token, log)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("zuvd", "zuvemu", "zuvlink"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--screenshots", default="", help="folder to save the page's screenshots in")
    ARGS, rest = parser.parse_known_args()
    missing = browser_missing()
    if missing:
        print("SKIPPED: the browser test needs chromium, chromium-driver and python3-selenium: %s "
              "(apt-get install chromium chromium-driver python3-selenium, or scripts/setup.sh)" % missing)
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
