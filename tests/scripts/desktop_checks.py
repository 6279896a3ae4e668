"""What the scripts that drive the real program on a display share: checks counted as they go,
bounded waits, a store of apps written for the program, commands run with a time limit, windows read with xwininfo, menu windows found in
the X window tree, and a StatusNotifierWatcher of the test's own (sni-watcher.py) with the
items' properties read over D-Bus.
"""
import json
import os
import subprocess
import sys
import time

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
ITEM = "org.kde.StatusNotifierItem"
# The title every menu window of the program carries.
MENU_TITLE = "^Merrowby Menu$"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def wait(predicate, seconds=10.0):
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return predicate()


def run(*args):
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=10).stdout.strip()
    except subprocess.TimeoutExpired:
        return ""


def geometry(window):
    info = run("xwininfo", "-id", window)
    values = {}
    for line in info.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                values[key] = int(line.split(":")[1])
    return (values.get("Absolute upper-left X", -1), values.get("Absolute upper-left Y", -1),
            values.get("Width", -1), values.get("Height", -1))


def menu_windows():
    """The program's menu windows on screen, the first opened first."""
    out = run("xdotool", "search", "--onlyvisible", "--name", MENU_TITLE)
    return sorted((w for w in out.split() if w), key=int)


def props(bus, name):
    obj = bus.get_object(name, "/StatusNotifierItem")
    return obj.GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)


class Watcher:
    def __init__(self):
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "sni-watcher.py")],
                                     stdout=subprocess.PIPE, text=True)
        self.lines = []
        assert self.proc.stdout.readline().strip() == "ready"
        os.set_blocking(self.proc.stdout.fileno(), False)

    def read(self):
        while True:
            line = self.proc.stdout.readline()
            if not line:
                return self.lines
            self.lines.append(line.strip())

    def registered(self):
        return [l.split(" ", 1)[1] for l in self.read() if l.startswith("registered ")]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)


def app(ident, name, body, menubar=None, extra=None):
    """An app's document: one card of `body`, a number `left` in its state."""
    doc = {
        "schema": "merrowby/v0",
        "app": ident,
        "name": name,
        "permissions": [],
        "state": {"left": {"type": "number", "default": 12}},
        "cards": [{"id": "main", "layout": {"column": body}}],
    }
    if menubar:
        doc["views"] = {"menubar": menubar}
    doc.update(extra or {})
    return doc


def write_store(apps, token):
    """The program's store under XDG_DATA_HOME: its config with `token`, and `apps` (id to document)."""
    root = os.path.join(os.environ["XDG_DATA_HOME"], "Merrowby")
    os.makedirs(os.path.join(root, "apps"), exist_ok=True)
    os.chmod(root, 0o700)
    with open(os.path.join(root, "config.json"), "w") as f:
        json.dump({"port": 0, "token": token}, f)
    os.chmod(os.path.join(root, "config.json"), 0o600)
    for ident, doc in apps.items():
        folder = os.path.join(root, "apps", ident)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "app.json"), "w") as f:
            json.dump(doc, f)


def finish():
    """The run's outcome line and exit status."""
    print("%d checks failed" % len(failures), flush=True)
    return 1 if failures else 0
