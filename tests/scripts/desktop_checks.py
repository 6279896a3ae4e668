"""What the scripts that drive the real program on a display share: checks counted as they go,
bounded waits, commands run with a time limit, windows read with xwininfo, menu windows found in
the X window tree, and a StatusNotifierWatcher of the test's own (sni-watcher.py) with the
items' properties read over D-Bus.
"""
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


def finish():
    """The run's outcome line and exit status."""
    print("%d checks failed" % len(failures), flush=True)
    return 1 if failures else 0
