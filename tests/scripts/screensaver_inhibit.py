#!/usr/bin/python3
"""A desktop's org.freedesktop.ScreenSaver for tests, on the session bus: Inhibit hands out a
cookie and keeps the inhibition until UnInhibit, or until the caller's bus name goes away, as
desktops do. Prints "ready" once it owns its name, then one line per change: "inhibit COOKIE
APPLICATION REASON", "uninhibit COOKIE" and "dropped COOKIE" (its caller left).

The tests read the inhibitions in force with ListInhibitors on the interface
org.merrowby.TestScreenSaver: (application, reason) pairs in the order they were made.

Usage: screensaver_inhibit.py
"""
import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.ScreenSaver"
PATH = "/org/freedesktop/ScreenSaver"
TEST = "org.merrowby.TestScreenSaver"


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.inhibitors = {}  # cookie: (sender, application, reason)
        self.next = 1
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged", "org.freedesktop.DBus")

    @dbus.service.method(NAME, in_signature="ss", out_signature="u", sender_keyword="sender")
    def Inhibit(self, application, reason, sender=None):
        cookie = self.next
        self.next += 1
        self.inhibitors[cookie] = (sender, application, reason)
        print("inhibit", cookie, application, reason, flush=True)
        return dbus.UInt32(cookie)

    @dbus.service.method(NAME, in_signature="u", sender_keyword="sender")
    def UnInhibit(self, cookie, sender=None):
        held = self.inhibitors.get(int(cookie))
        if held and held[0] == sender:
            del self.inhibitors[int(cookie)]
            print("uninhibit", int(cookie), flush=True)

    @dbus.service.method(NAME, out_signature="b")
    def GetActive(self):
        return False

    @dbus.service.method(TEST, out_signature="a(ss)")
    def ListInhibitors(self):
        return dbus.Array([(held[1], held[2]) for _, held in sorted(self.inhibitors.items())], signature="(ss)")

    def owner_changed(self, name, old, new):
        if new or not old:
            return
        for cookie in [cookie for cookie, held in self.inhibitors.items() if held[0] == old]:
            del self.inhibitors[cookie]
            print("dropped", cookie, flush=True)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    # Both are kept while the loop runs: a name let go of is given up.
    saver = ScreenSaver(bus)
    name = dbus.service.BusName(NAME, bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del saver, name


if __name__ == "__main__":
    main()
