#!/usr/bin/python3
"""ZuvNolva's window used as a person uses it. The controls are found on the accessibility bus by
their names (txtDevice, cmdExecute, m_info, ...) and clicked with the pointer or the keyboard
through xdotool, on the display and D-Bus session window_test.sh prepared.

    window_test.py ZUVNOLVA_EXECUTABLE WORK_FOLDER
"""
import os
import subprocess
import sys
import time

import pyatspi

EXE, WORK = sys.argv[1], sys.argv[2]
HOME = os.path.join(WORK, "home")
SHOTS = os.environ.get("ZUV_SCREENSHOTS", "")
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait_for(what, probe, seconds=20):
    """The first true value of probe() within seconds; fails the test otherwise."""
    end = time.monotonic() + seconds
    while True:
        try:
            value = probe()
        except Exception:  # the accessible went away while asked
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise SystemExit("FAIL  timed out waiting for " + what)
        time.sleep(0.1)


def write_crlf(path, lines):
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp1252"))


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().decode("cp1252").split("\r\n")[:-1]


def find(root, name, role=None):
    return pyatspi.findDescendant(
        root, lambda a: a is not None and a.name == name and (role is None or a.getRole() == role))


def text_of(acc):
    return acc.queryText().getText(0, -1)


def sensitive(acc):
    return acc.getState().contains(pyatspi.STATE_SENSITIVE)


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def click(acc):
    """A left click in the middle of the control, as the pointer makes it."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2),
                    "click", "1"], check=True)


def window_id(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def screenshot(title, name):
    if not SHOTS:
        return
    os.makedirs(SHOTS, exist_ok=True)
    wid = wait_for("window " + title, lambda: window_id(title))
    time.sleep(0.5)  # the last redraw
    subprocess.run(["import", "-window", wid, os.path.join(SHOTS, name)], check=True)


class ZuvNolva:
    """One ZuvNolva process in manual mode on the emulated register."""

    def __init__(self):
        env = dict(os.environ, ZUVNOLVA_HOME=HOME, ZUVNOLVA_COM1="emu:",
                   ZUV_XDG_OPEN=os.path.join(WORK, "opener.sh"))
        self.process = subprocess.Popen([EXE], env=env)
        self.app = wait_for("ZuvNolva on the accessibility bus", self._app)
        self.window = wait_for("frmLauncher", lambda: find(self.app, "frmLauncher", pyatspi.ROLE_FRAME))
        wait_for("frmLauncher shown", lambda: showing(self.window) and window_id("Zuv  Nolva"))

    def _app(self):
        if self.process.poll() is not None:
            raise SystemExit("FAIL  ZuvNolva ended at start with %d" % self.process.returncode)
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def control(self, name):
        return wait_for(name, lambda: find(self.app, name))

    def menu(self, header, entry):
        click(self.control(header))
        item = self.control(entry)
        wait_for(entry + " shown", lambda: showing(item))
        click(item)

    def message_box_ok(self, text):
        """The message box saying text, acknowledged with its OK button."""
        box = wait_for("message " + text, lambda: pyatspi.findDescendant(
            self.app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_ALERT))
        label = wait_for("text of the message", lambda: pyatspi.findDescendant(
            box, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LABEL and text_of(a) == text))
        check(label is not None, "message box says " + text)
        click(wait_for("OK of the message", lambda: find(box, "OK", pyatspi.ROLE_PUSH_BUTTON)))

    def ended(self):
        try:
            return self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise SystemExit("FAIL  ZuvNolva did not end")


def main():
    version = os.environ.get("ZUVNOLVA_EXPECTED_VERSION")  # set by ctest from project()
    if not version:
        raise SystemExit("FAIL  ZUVNOLVA_EXPECTED_VERSION (major.minor.0.revision) is not set")
    os.makedirs(HOME)
    config = os.path.join(HOME, "NOLVACNF.INI")
    end_marker = os.path.join(HOME, "ENDNOLVA.TXT")
    opened = os.path.join(WORK, "opened.txt")
    with open(os.path.join(WORK, "opener.sh"), "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' % opened)
    os.chmod(os.path.join(WORK, "opener.sh"), 0o755)
    manual = ["[PARAMETRIECR]", "COM=1", "[CONFIGURAZIONE]", "ATTESAOKMANUALE=SI", "TRACELOG=SI",
              "[DOWNLOAD]", "TIPODATI=IVA"]
    write_crlf(config, manual)

    # What the window shows at start; a connection test, repeated; the configuration opened.
    z = ZuvNolva()
    check(text_of(z.control("txtDevice")) == "Varnholt Quentra", "txtDevice shows the driver type")
    check(text_of(z.control("txtRevision")).startswith("Zuv_WM_DLL versione"), "txtRevision shows the revision")
    for label, caption in [("lblDevice", "Tipo Driver"), ("lblRevision", "Revisione"),
                           ("lblMatr", "Matricola ECR/FP"), ("lblConnectionStatus", "Stato Connessione")]:
        check(text_of(z.control(label)) == caption, label + " reads " + caption)
    for _ in range(2):
        click(z.control("cmdTestConnection"))
        status = z.control("txtConnectionStatus")
        wait_for("Connessione avvenuta", lambda: text_of(status) == "Connessione avvenuta")
        matr = text_of(z.control("txtMatr"))
        check(matr != "" and not matr.startswith("Status"), "txtMatr shows the serial number " + matr)
        check(z.process.poll() is None and not os.path.exists(end_marker), "the program stays open after the test")
        wait_for("Test Connessione enabled again", lambda: sensitive(z.control("cmdTestConnection")))
    screenshot("Zuv  Nolva", "zuvnolva-linux.png")

    z.menu("m_file", "m_conf")
    wait_for("the configuration opened", lambda: os.path.exists(opened))
    with open(opened) as f:
        check(f.read().split("\n")[0] == config, "Configurazione opens " + config)

    # "Manuale Zuv-Nolva" sits on the menu bar itself: one plain click opens the manual.
    manual_pdf = os.path.join(HOME, "mannolva.pdf")
    with open(manual_pdf, "wb") as f:
        f.write(b"%PDF-1.4\n")
    click(z.control("m_manual"))
    wait_for("the manual opened", lambda: len(open(opened).read().split("\n")) > 2)
    with open(opened) as f:
        check(f.read().split("\n")[1] == manual_pdf, "Manuale Zuv-Nolva opens " + manual_pdf)

    # The about box.
    z.menu("m_help", "m_info")
    about = wait_for("frmAbout", lambda: find(z.app, "frmAbout"))
    check(text_of(z.control("lblTitle")) == "ZuvNolva per sistemi Windows 32/64 bit", "lblTitle")
    check(text_of(z.control("lblVersion")) == "Versione " + version, "lblVersion reads Versione " + version)
    check(text_of(z.control("lblDescription")) != "", "lblDescription")
    check(window_id('Informazioni su "ZuvNolva"') is not None, 'about box titled Informazioni su "ZuvNolva"')
    screenshot('Informazioni su "ZuvNolva"', "about-linux.png")
    click(z.control("cmdOK"))
    wait_for("the about box closed", lambda: window_id('Informazioni su "ZuvNolva"') is None)
    del about

    # The file read again, then ESEGUI: the run does what the file says now, and the program ends.
    write_crlf(config, manual + ["TIPODATI=REPARTI"])
    z.menu("m_file", "m_aggiorna")
    time.sleep(0.5)
    click(z.control("cmdExecute"))
    wait_for("the closing message", lambda: pyatspi.findDescendant(
        z.app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_ALERT))
    # The run's texts reached the window; the run is not over until the message is acknowledged.
    check(text_of(z.control("txtConnectionStatus")) == "Connessione Terminata", "the run's last status text shown")
    check(not sensitive(z.control("cmdTestConnection")), "Test Connessione is off during the run")
    z.message_box_ok("Termine Programma: OK")
    check(z.ended() == 0, "ESEGUI ends the program with exit status 0")
    lines = read_lines(end_marker)
    check(len(lines) == 3 and lines[0].startswith("2|REPORT_DOWN|IVA|OK|") and
          lines[1].startswith("1|REPORT_DOWN|REPARTI|OK|") and lines[2] == "ENDNOLVA",
          "the end marker holds both downloads: %r" % lines)
    connections = sum(line.endswith("STATUS: START CONNECTION") for line in read_lines(os.path.join(HOME, "SRW_LOG.TXT")))
    check(connections == 3, "the trace log holds the two tests and the run (%d connections)" % connections)

    # "Termina Zuv-Nolva" through the keyboard: Alt+F, then its mnemonic E.
    write_crlf(config, manual)
    z = ZuvNolva()
    wid = window_id("Zuv  Nolva")
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+f"], check=True)
    wait_for("the File menu", lambda: showing(z.control("m_esci")))
    subprocess.run(["xdotool", "key", "e"], check=True)
    check(z.ended() == 0, "Termina ends the program with exit status 0")
    check(read_lines(end_marker) == ["ENDNOLVA"], "the end marker holds only ENDNOLVA")

    if failures:
        raise SystemExit("FAILED: " + "; ".join(failures))
    print("window test passed")


main()
