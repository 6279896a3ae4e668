#!/usr/bin/python3
"""The program in the desktop's tray, end to end. Run under watch-session.sh --windows (Xvfb,
openbox and a private session bus): starts sni-watcher.py as the desktop's tray watcher, runs the
real program over a store of three apps, and then, as a tray host would, reads the items and
their menus over D-Bus, calls Activate, and checks the popovers with xwininfo and the keyboard's
hand-back with xdotool. Restarts the watcher to check that the items register again, and quits
the program from its tray menu. Screenshots of the status menu and of an app's popover go to
--shots.

Usage: tray-desktop.py --merrowby PROGRAM --shots FOLDER
"""
import argparse
import os
import subprocess
import sys
import time

import dbus

from desktop_checks import ITEM, Watcher, app, check, finish, geometry, menu_windows, props, run, wait, write_store

MENU = "com.canonical.dbusmenu"


def write_apps():
    body = [{"text": "{$left} minutes left"}]
    write_store({
        # Markup, an ampersand and the menu's mnemonic mark in the name: shown as written.
        "tea": app("tea", "Tea & <b>_Timer</b>", body,
                   {"label": "{$left} min", "label_fill": "green", "label_icon": "timer"}),
        "notes": app("notes", "Notes", body, {"label": "{$left} notes", "label_tone": "good"}),
        "plain": app("plain", "Plain", body),
    }, "ab" * 32)


def menu_layout(bus, name):
    obj = bus.get_object(name, "/MenuBar")
    revision, (root_id, root_props, children) = obj.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
    entries = []
    for child in children:
        cid, cprops, _ = child
        entries.append((int(cid), {str(k): v for k, v in cprops.items()}))
    return entries


def visible_windows(pid):
    out = run("xdotool", "search", "--onlyvisible", "--pid", str(pid))
    return [w for w in out.split() if w]


def active():
    return run("xdotool", "getactivewindow")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--merrowby", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    write_apps()
    bus = dbus.SessionBus()

    # The window the person works in before they click the tray.
    other = subprocess.Popen(["xmessage", "-geometry", "300x100+600+400", "the other program"])
    other_window = wait(lambda: run("xdotool", "search", "--onlyvisible", "--pid", str(other.pid)).split())
    other_window = other_window[0] if other_window else ""
    run("xdotool", "windowactivate", "--sync", other_window)
    # The window the manager made active (the program's top-level window).
    other_window = wait(active, 5)

    watcher = Watcher()
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LOGGING_RULES="merrowby.tray.info=true")
    program = subprocess.Popen([args.merrowby], env=env)
    try:
        names = wait(lambda: len(set(watcher.registered())) >= 3 and watcher.registered(), 20)
        names = list(dict.fromkeys(watcher.registered()))
        check(len(names) == 3, "the program's item and the two apps with a tray label register: %s" % names)
        by_id = {}
        for name in names:
            p = props(bus, name)
            by_id[str(p["Id"])] = (name, p)
        check(set(by_id) == {"merrowby", "merrowby-tea", "merrowby-notes"}, "item ids: %s" % sorted(by_id))

        main_name, main_props = by_id["merrowby"]
        check(str(main_props["Title"]) == "Merrowby", "the program's item is titled Merrowby")
        check(str(main_props["Menu"]) == "/MenuBar" and not bool(main_props["ItemIsMenu"]),
              "the program's item has a menu and takes clicks itself")
        labels = [str(p.get("label", "")) for _, p in menu_layout(bus, main_name)]
        check(labels[0] == "Open Merrowby" and any(label.startswith("Build ") for label in labels)
              and labels[-1] == "Quit Merrowby",
              "the program's menu: %s" % labels)

        tea_name, tea = by_id["merrowby-tea"]
        tip = tea["ToolTip"]
        check(str(tip[2]) == "Tea & <b>_Timer</b>", "the tooltip's title is the app's name as written")
        check(str(tip[3]) == "12 min", "the tooltip's body is the status label")
        pixmaps = [(int(w), int(h)) for w, h, _ in tea["IconPixmap"]]
        check(len(pixmaps) == 2 and pixmaps[0][1] == 18 and pixmaps[0][0] > 18,
              "a coloured status is a pill picture, wider than high: %s" % pixmaps)
        check(str(tea["XAyatanaLabel"]) == "", "a pill carries no separate label")
        tea_menu = [str(p.get("label", "")) for _, p in menu_layout(bus, tea_name)]
        check(tea_menu == ["Open Tea & <b>__Timer</b>", "Pop Out"],
              "the app's menu shows its name as written (mnemonic mark doubled): %s" % tea_menu)

        notes_name, notes = by_id["merrowby-notes"]
        check(str(notes["XAyatanaLabel"]) == "● 12 notes", "a plain status is a tone dot and the label: %r"
              % str(notes["XAyatanaLabel"]))
        check(len(notes["IconPixmap"]) == 2, "a plain status shows the app's symbol")

        # ---- the status menu under a tray at the top ----
        check(active() == other_window, "the other program has the keyboard before the click")
        item = dbus.Interface(bus.get_object(main_name, "/StatusNotifierItem"), ITEM)
        started = time.time()
        item.Activate(500, 10)
        popover = wait(lambda: visible_windows(program.pid), 5)
        check(bool(popover), "a click on the tray item maps the status menu (%.0f ms)" % ((time.time() - started) * 1000))
        popover = popover[0] if popover else ""
        x, y, w, h = geometry(popover)
        state = run("xprop", "-id", popover, "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE")
        check("_NET_WM_STATE_ABOVE" in state, "the status menu is kept above other windows: %s" % state)
        check(w == 340 and y == 14 and abs(x + w / 2 - 500) <= 1,
              "the status menu hangs below the click, centred on it: %s" % ((x, y, w, h),))
        # A second click right after the first does nothing.
        item.Activate(500, 10)
        time.sleep(0.1)
        check(bool(visible_windows(program.pid)), "a fast second click leaves the menu open")
        check(wait(lambda: active() == popover, 3), "the status menu has the keyboard")
        time.sleep(0.3)
        run("import", "-window", "root", os.path.join(args.shots, "tray-status-menu.png"))
        # The ⋯ menu opens in a window of its own under its button; the status menu stays.
        run("xdotool", "mousemove", str(x + w - 22), str(y + 20), "click", "1")
        more = wait(lambda: menu_windows(), 3)
        check(bool(more), "the ⋯ menu opens in a window of its own")
        if more:
            mx, my, mw, mh = geometry(more[0])
            check(my >= y + 20 and mh >= 150 and my + mh <= 768,
                  "the ⋯ menu hangs under its button, whole: %s" % ((mx, my, mw, mh),))
        check(popover in visible_windows(program.pid), "the status menu stays open under its ⋯ menu")
        time.sleep(0.3)
        run("import", "-window", "root", os.path.join(args.shots, "tray-more-menu.png"))
        run("xdotool", "click", "1")  # the ⋯ button again closes its menu
        check(wait(lambda: not menu_windows(), 3), "a press on the ⋯ button again closes its menu")
        run("xdotool", "mousemove", "10", "700")
        time.sleep(0.2)
        check(visible_windows(program.pid) == [popover], "closing the ⋯ menu leaves the status menu open")
        item.Activate(500, 10)
        check(wait(lambda: not visible_windows(program.pid), 3), "a click after it settled closes the menu")
        check(wait(lambda: active() == other_window, 3), "the keyboard goes back to the other program")

        # ---- a tray at the bottom of the screen: the menu stands above the click ----
        time.sleep(0.3)  # a click right after a close is the press that closed it
        item.Activate(900, 760)
        popover = wait(lambda: visible_windows(program.pid), 5)
        popover = popover[0] if popover else ""
        x, y, w, h = geometry(popover)
        check(y + h <= 756 and x + w <= 1024, "at the bottom the menu stands above the click: %s" % ((x, y, w, h),))
        time.sleep(0.5)
        run("xdotool", "key", "Escape")
        check(wait(lambda: not visible_windows(program.pid), 3), "Escape closes the menu")

        # ---- an app's own item opens its card ----
        tea_item = dbus.Interface(bus.get_object(tea_name, "/StatusNotifierItem"), ITEM)
        time.sleep(0.3)
        tea_item.Activate(300, 10)
        card = wait(lambda: visible_windows(program.pid), 5)
        card = card[0] if card else ""
        x, y, w, h = geometry(card)
        check(w == 340 and y == 14, "the app's card hangs below its item: %s" % ((x, y, w, h),))
        time.sleep(0.4)
        run("import", "-window", "root", os.path.join(args.shots, "tray-app-popover.png"))
        # Opening the program's menu closes nothing of it by itself; a click elsewhere does.
        run("xdotool", "windowactivate", other_window)
        check(wait(lambda: not visible_windows(program.pid), 3), "the card's popover closes when the person goes elsewhere")

        # ---- a surface opened right after another closed keeps the keyboard ----
        time.sleep(0.3)
        item.Activate(500, 10)
        first = wait(lambda: visible_windows(program.pid), 5)
        time.sleep(0.5)
        item.Activate(500, 10)  # closes the menu; the hand-back waits a moment...
        tea_item.Activate(300, 10)  # ...and the app's card opens within it
        def card_kept_keyboard():
            shown = visible_windows(program.pid)
            return len(shown) == 1 and shown != first and active() == shown[0]
        check(wait(card_kept_keyboard, 3), "the card opened right after the menu closed keeps the keyboard: %s, active %s"
              % (visible_windows(program.pid), active()))
        # The keyboard stays with the card once the hand-back's moment has passed.
        time.sleep(0.4)
        check(card_kept_keyboard(), "the card still has the keyboard after the hand-back's moment")
        time.sleep(0.2)
        run("xdotool", "key", "Escape")
        check(wait(lambda: not visible_windows(program.pid), 3), "Escape closes the card")
        check(wait(lambda: active() == other_window, 3), "then the keyboard goes back to the other program")

        # ---- a link to an app: its own item's card, else the status menu at the app ----
        time.sleep(0.3)
        subprocess.run([args.merrowby, "--open", "merrowby://card/tea"], env=env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        card = wait(lambda: visible_windows(program.pid), 5)
        x, y, w, h = geometry(card[0]) if card else (-1, -1, -1, -1)
        check(w == 340 and 0 < h < 200, "a link to an app with its own tray item opens its card there: %s"
              % ((x, y, w, h),))
        time.sleep(0.5)
        run("xdotool", "key", "Escape")
        check(wait(lambda: not visible_windows(program.pid), 3), "Escape closes the card's popover")
        time.sleep(0.3)
        subprocess.run([args.merrowby, "--open", "merrowby://card/plain"], env=env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        menu_window = wait(lambda: visible_windows(program.pid), 5)
        x, y, w, h = geometry(menu_window[0]) if menu_window else (-1, -1, -1, -1)
        check(w == 340 and h > 300, "a link to an app without one opens the status menu: %s" % ((x, y, w, h),))
        time.sleep(0.5)
        run("xdotool", "key", "Escape")
        check(wait(lambda: not visible_windows(program.pid), 3), "Escape closes the status menu")

        # ---- the watcher goes away and comes back: every item registers again ----
        watcher.stop()
        watcher = Watcher()
        again = wait(lambda: len(set(watcher.registered())) >= 3, 10)
        check(bool(again), "a new watcher gets all three items again: %s" % watcher.registered())

        # ---- the menu's own entries: Open Merrowby, then Quit ----
        menu = dbus.Interface(bus.get_object(main_name, "/MenuBar"), MENU)
        entries = menu_layout(bus, main_name)
        ids = {str(p.get("label", "")): i for i, p in entries}
        menu.Event(ids["Open Merrowby"], "clicked", dbus.String("", variant_level=1), 0)
        check(bool(wait(lambda: visible_windows(program.pid), 5)), "Open Merrowby in the tray menu opens the menu")
        time.sleep(0.5)
        run("xdotool", "key", "Escape")
        check(wait(lambda: not visible_windows(program.pid), 3), "Escape closes the status menu again")

        # Apps… opens the Apps window with the keyboard in it; Esc with nothing typed closes it.
        check("Apps…" in ids, "the tray menu has Apps…: %s" % sorted(ids))
        if "Apps…" in ids:
            menu.Event(ids["Apps…"], "clicked", dbus.String("", variant_level=1), 0)
            apps = wait(lambda: run("xdotool", "search", "--onlyvisible", "--name", "^Apps$").split(), 5)
            check(bool(apps), "Apps… opens the Apps window")
            if apps:
                check(wait(lambda: active() == apps[0], 3), "the Apps window has the keyboard")
                check(geometry(apps[0])[2:] == (600, 480), "the Apps window is 600 by 480: %s" % (geometry(apps[0]),))
                run("import", "-window", apps[0], os.path.join(args.shots, "tray-apps-window.png"))
                run("xdotool", "key", "Escape")
                check(wait(lambda: not visible_windows(program.pid), 3), "Esc closes the Apps window")
        menu.Event(ids["Quit Merrowby"], "clicked", dbus.String("", variant_level=1), 0)
        try:
            code = program.wait(15)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "Quit Merrowby ends the program (exit %s)" % code)
    finally:
        if program.poll() is None:
            program.terminate()
            program.wait(10)
        watcher.stop()
        other.terminate()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
