#!/usr/bin/python3
"""Whether the X server's screen saver on $DISPLAY is suspended, for the keep-awake tests.

Sets the server's saver to come on after one second without input, resets it, then waits until
the server has counted well past that second and prints "suspended" when the saver is still off
(a client holds it with the screen saver extension's Suspend), "running" when it came on. The
wait is bounded by the server's own count, never by this script's clock, but gives up after a
minute with "no answer".

    x11_saver.py
"""
import ctypes
import sys
import time

SCREEN_SAVER_OFF = 0
RESET = 0
IDLE_MS = 2500


class Info(ctypes.Structure):
    _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong), ("event_mask", ctypes.c_ulong)]


def main():
    x11 = ctypes.CDLL("libX11.so.6")
    xss = ctypes.CDLL("libXss.so.1")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSetScreenSaver.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int]
    x11.XForceScreenSaver.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Info)]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    root = x11.XDefaultRootWindow(display)
    x11.XSetScreenSaver(display, 1, 0, 1, 1)
    x11.XForceScreenSaver(display, RESET)
    x11.XSync(display, 0)
    info = Info()
    for _ in range(600):
        if not xss.XScreenSaverQueryInfo(display, root, ctypes.byref(info)):
            break
        if info.idle >= IDLE_MS:
            print("suspended" if info.state == SCREEN_SAVER_OFF else "running", flush=True)
            return
        time.sleep(0.1)
    print("no answer", flush=True)


if __name__ == "__main__":
    main()
