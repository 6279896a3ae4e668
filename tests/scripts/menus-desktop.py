#!/usr/bin/python3
"""The program's menus on a real display, end to end: every menu opens in a window of its own.
Run under watch-session.sh --windows (Xvfb, openbox and a private session bus) on a screen of
1600x1000: starts sni-watcher.py as the desktop's tray watcher and runs the real program over a
store of its own, with its Dock shown and an app's pop-out open. Then, as a person would, with
xdotool's pointer and keys:

- the Dock bar's context menu: all its rows on the screen, "Position" opening its picker as a
  second menu beside it, "Left" moving the Dock to the left edge (read back from the settings
  file and the Dock's window); Escape and a click on the desktop close it, nothing of it stays,
  and the next clicks in the Dock do what they say; "Hide the desktop's panel", where no panel
  can hide, tells so in a notice that takes the keyboard and Return answers; the keys choose in
  it too, and its last row, "Hide Dock", hides the Dock;
- the Apps window's tile menu at the pointer, the window staying open under it; a Dashboard
  tile's ⋯ menu and its Size picker, the size kept in the store;
- a short pop-out's ⋯ menu: taller than the pop-out, whole on the screen, its last entry
  ("Settings…") reached by the keys and opening the setup sheet; a click on the desktop closes it,
  and so does the window manager closing the pop-out;
- an app's own tray popover: its card's ⋯ menu whole over a short popover that stays open under
  it, the tray item offering no tooltip (nor a title a host would show instead) while the popover
  is open, and the popover shut by its
  tray item taking the open menu with it;
- the status menu, taller than the screen allows: at most the free height less 60, its list
  scrolled to the last card, an app just installed through the approval sheet; the first click
  on that card's ⋯ opens its menu above the button, whole, and leaves the popover and the card's
  "New" badge alone.

The menus are found in the X window tree by their title ("Merrowby Menu"); screenshots of each
step go to --shots.

Usage: menus-desktop.py --merrowby PROGRAM --shots FOLDER
"""
import argparse
import configparser
import json
import os
import subprocess
import sys
import time

import dbus

from desktop_checks import ITEM, Watcher, app, check, finish, geometry, menu_windows, props, run, wait, write_store


def search(*args):
    """Visible windows meeting every condition given."""
    return [w for w in run("xdotool", "search", "--all", "--onlyvisible", *args).split() if w]


def mapped_menus_in_tree():
    """Menu windows the X server still maps, read from the whole window tree."""
    tree = run("xwininfo", "-root", "-tree")
    ids = [line.split()[0] for line in tree.splitlines() if '"Merrowby Menu"' in line]
    return [w for w in ids if "IsViewable" in run("xwininfo", "-id", w)]


def shot(folder, name):
    time.sleep(0.3)  # the last frame drawn first
    run("import", "-window", "root", os.path.join(folder, name))


def click_at(x, y, button="1"):
    run("xdotool", "mousemove", "--sync", str(int(x)), str(int(y)))
    time.sleep(0.1)
    run("xdotool", "click", button)


def key(*names):
    for name in names:
        run("xdotool", "key", name)
        time.sleep(0.15)


def on_screen(frame, screen=(0, 0, 1600, 1000)):
    x, y, w, h = frame
    sx, sy, sw, sh = screen
    return x >= sx and y >= sy and x + w <= sx + sw and y + h <= sy + sh and w > 0 and h > 0


def row_centre(frame, index, count):
    """The middle of a row of a menu whose rows are alike, between its 4-pixel insets."""
    x, y, w, h = frame
    height = (h - 8) / count
    return x + w / 2, y + 4 + height * (index + 0.5)


def settings(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path)
    return parser["General"] if parser.has_section("General") else {}


def write_apps(config):
    # A folder setting: "Settings…" in the ⋯ menu is the way to choose it.
    folder = {"settings": {"dir": {"type": "folder", "label": "Folder"}}}
    apps = {
        "notes": app("notes", "Notes", [{"text": "A short card"}], None, folder),
        "tea": app("tea", "Tea", [{"text": "{$left} minutes left"}], {"label": "{$left} min"}, folder),
    }
    # Enough tall cards that the status menu's list is taller than the screen.
    for i in range(7):
        lines = [{"text": "Card %d, line %d" % (i, n)} for n in range(12)]
        apps["tall%d" % i] = app("tall%d" % i, "Tall %d" % i, lines)
    apps["tall7"] = app("tall7", "Tall 7", [{"text": "The last card"}])
    write_store(apps, "cd" * 32)
    os.makedirs(os.path.dirname(config), exist_ok=True)
    with open(config, "w") as f:
        f.write("[General]\ndockShown=true\nopenPopOuts=notes\n")


def dock_roads(args, config, program):
    dock = wait(lambda: search("--pid", str(program.pid), "--name", "^Merrowby Dock$"), 20)
    if not check(bool(dock), "the Dock shows"):
        return
    dock = dock[0]
    dx, dy, dw, dh = wait(lambda: geometry(dock)[1] > 500 and geometry(dock), 5) or geometry(dock)
    check(dy + dh == 1000 - 8, "the Dock stands at the bottom edge: %s" % ((dx, dy, dw, dh),))
    shot(args.shots, "menus-dock.png")

    # ---- the bar's own menu, right-clicked on its placeholder ----
    click_at(dx + 40, dy + dh / 2, "3")
    opened = wait(menu_windows, 5)
    if not check(len(opened) == 1, "a right-click on the Dock opens one menu window: %s" % opened):
        return
    menu = geometry(opened[0])
    check(on_screen(menu), "the Dock's menu lies whole on the screen: %s" % (menu,))
    check(menu[3] > dh + 40, "the Dock's menu is its own size, taller than the Dock: %s" % (menu,))
    check(menu[1] + menu[3] <= dy + dh, "the bottom Dock's menu opens above the pointer: %s" % (menu,))
    shot(args.shots, "menus-dock-bar-menu.png")

    # Position (the second of its four rows) opens its picker beside it.
    x, y = row_centre(menu, 1, 4)
    click_at(x, y)
    picker = wait(lambda: len(menu_windows()) == 2 and menu_windows(), 3)
    if not check(bool(picker), "Position opens its picker as a second menu: %s" % menu_windows()):
        return
    picked = geometry(picker[1])
    check(picked[0] >= menu[0] + menu[2] - 8 and on_screen(picked),
          "the picker stands beside the menu: %s by %s" % (picked, menu))
    shot(args.shots, "menus-dock-position.png")
    # Left, the second of Bottom, Left and Right.
    x, y = row_centre(picked, 1, 3)
    click_at(x, y)
    check(wait(lambda: not menu_windows(), 3), "a choice closes both menus")
    check(wait(lambda: settings(config).get("dockEdge") == "left", 3),
          "the settings file keeps the left edge: %s" % dict(settings(config)))
    moved = wait(lambda: geometry(dock)[0] == 8 and geometry(dock), 5) or geometry(dock)
    check(moved[0] == 8 and moved[3] > moved[2], "the Dock moved to the left edge: %s" % (moved,))
    check(not mapped_menus_in_tree(), "no menu window stays mapped: %s" % mapped_menus_in_tree())
    shot(args.shots, "menus-dock-left.png")

    # ---- Escape, and a click on the desktop, close the menu; the Dock takes clicks again ----
    dx, dy, dw, dh = moved
    for how in ("escape", "desktop"):
        click_at(dx + dw / 2, dy + 30, "3")
        opened = wait(menu_windows, 5)
        if not check(len(opened) == 1, "the menu opens again (%s): %s" % (how, opened)):
            continue
        if how == "escape":
            key("Escape")
        else:
            click_at(900, 500)
        check(wait(lambda: not menu_windows(), 3), "%s closes the Dock's menu" % how)
        check(not mapped_menus_in_tree(), "nothing of it stays mapped after %s" % how)
        shot(args.shots, "menus-dock-closed-%s.png" % how)
    # ---- "Hide the desktop's panel" where no panel can hide: its notice takes the keyboard ----
    click_at(dx + dw / 2, dy + 30, "3")
    opened = wait(menu_windows, 5)
    if check(len(opened) == 1, "the menu opens for the desktop's panel: %s" % opened):
        click_at(*row_centre(geometry(opened[0]), 2, 4))
        notice = wait(lambda: search("--pid", str(program.pid), "--name", "^Merrowby$"), 5)
        if check(len(notice) == 1, "the panel's row tells why nothing hides, in a notice: %s" % notice):
            check(wait(lambda: run("xdotool", "getactivewindow") == notice[0], 5),
                  "the notice has the keyboard")
            shot(args.shots, "menus-dock-panel-notice.png")
            key("Return")
            check(wait(lambda: not search("--pid", str(program.pid), "--name", "^Merrowby$"), 5),
                  "Return answers the notice")
    # The Apps button, the Dock's last: its window opens at the first click.
    click_at(dx + dw / 2, dy + dh - 8 - 18)
    apps = wait(lambda: search("--pid", str(program.pid), "--name", "^Apps$"), 5)
    check(bool(apps), "after the menus closed, a click on the Dock's Apps button opens the Apps window")
    if apps:
        apps_window_roads(args, apps[0])
        key("Escape")
        wait(lambda: not search("--pid", str(program.pid), "--name", "^Apps$"), 3)
    # The Dashboard button, above it.
    click_at(dx + dw / 2, dy + dh - 8 - 18 - 40)
    dash = wait(lambda: search("--pid", str(program.pid), "--name", "^Dashboard$"), 5)
    if check(bool(dash), "the Dock's Dashboard button opens the Dashboard"):
        dashboard_roads(args, dash[0])
        key("Escape")
        wait(lambda: not search("--pid", str(program.pid), "--name", "^Dashboard$"), 3)
    # Back to the bottom, by the keyboard this time: Position, its picker, Bottom.
    click_at(dx + dw / 2, dy + 30, "3")
    if wait(menu_windows, 5):
        key("Down", "Down", "Right", "Return")
        check(wait(lambda: settings(config).get("dockEdge") == "bottom", 3),
              "Down, Down, Right and Return choose Bottom")
        wait(lambda: geometry(dock)[1] > 500, 5)
    # Its last row, "Hide Dock", under the pointer: the Dock goes, and the setting with it.
    dx, dy, dw, dh = wait(lambda: geometry(dock)[1] > 500 and geometry(dock), 5) or geometry(dock)
    click_at(dx + 40, dy + dh / 2, "3")
    opened = wait(menu_windows, 5)
    if check(len(opened) == 1, "the bottom Dock's menu opens once more: %s" % opened):
        click_at(*row_centre(geometry(opened[0]), 3, 4))
        check(wait(lambda: not menu_windows(), 3), "choosing Hide Dock closes the menu")
        check(wait(lambda: settings(config).get("dockShown") == "false", 3),
              "the settings file keeps the Dock hidden: %s" % dict(settings(config)))
        check(wait(lambda: not search("--pid", str(program.pid), "--name", "^Merrowby Dock$"), 5),
              "the Dock's window goes")


def apps_window_roads(args, window):
    """A tile's context menu over the Apps window, which stays open under it."""
    ax, ay, aw, ah = wait(lambda: geometry(window)[2] == 600 and geometry(window), 5) or geometry(window)
    time.sleep(0.5)
    # The grid's first tile, under the search field.
    click_at(ax + 55, ay + 96, "3")
    opened = wait(menu_windows, 5)
    if not check(len(opened) == 1, "a right-click on a tile of the Apps window opens a menu window: %s" % opened):
        return
    menu = geometry(opened[0])
    check(menu[:2] == (ax + 55, ay + 96) and on_screen(menu),
          "the tile's menu opens at the pointer, whole on the screen: %s" % (menu,))
    check(window in search("--name", "^Apps$"), "the Apps window stays open under the menu")
    shot(args.shots, "menus-apps-tile-menu.png")
    key("Escape")
    check(wait(lambda: not menu_windows(), 3), "Escape closes the tile's menu")
    time.sleep(0.3)
    check(window in search("--name", "^Apps$"), "the Apps window is still open once the menu closed")


def tile_sizes():
    """The Dashboard's tiles as the store keeps them: app id to size."""
    path = os.path.join(os.environ["XDG_DATA_HOME"], "Merrowby", "workspaces.json")
    try:
        with open(path) as f:
            stored = json.load(f)
    except (OSError, ValueError):
        return {}
    spaces = stored.get("workspaces", []) if isinstance(stored, dict) else stored
    return {t.get("app"): t.get("size") for space in spaces for t in space.get("tiles", [])}


def dashboard_roads(args, window):
    """The first tile's ⋯ menu, its Size picker, and the size kept in the store."""
    x, y, w, h = wait(lambda: geometry(window)[2] > 1000 and geometry(window), 5) or geometry(window)
    time.sleep(0.6)  # the tiles are built a turn after the window shows
    before = tile_sizes()
    click_at(x + 450, y + 84)
    opened = wait(menu_windows, 5)
    if not check(len(opened) == 1, "a Dashboard tile's ⋯ opens a menu window: %s" % opened):
        shot(args.shots, "menus-dashboard-no-menu.png")
        return
    menu = geometry(opened[0])
    check(on_screen(menu), "the tile's menu is whole on the screen: %s" % (menu,))
    check(window in search("--name", "^Dashboard$"), "the Dashboard stays open under the menu")
    # Size, its first row (24 pixels under the 4-pixel inset), opens its picker.
    click_at(menu[0] + menu[2] / 2, menu[1] + 4 + 12)
    picker = wait(lambda: len(menu_windows()) == 2 and menu_windows(), 3)
    if not check(bool(picker), "Size opens its picker beside the menu"):
        return
    shot(args.shots, "menus-dashboard-size.png")
    x, y = row_centre(geometry(picker[1]), 2, 3)  # Large, after Small and Medium
    click_at(x, y)
    check(wait(lambda: not menu_windows(), 3), "choosing Large closes both menus")
    grown = wait(lambda: [app for app, size in tile_sizes().items() if size == "l" and before.get(app) != "l"], 3)
    check(bool(grown), "the store keeps the tile large: %s" % tile_sizes())
    shot(args.shots, "menus-dashboard-large.png")


def pop_out_roads(args, program):
    popout = wait(lambda: search("--pid", str(program.pid), "--name", "^Notes$"), 10)
    if not check(bool(popout), "the Notes pop-out shows"):
        return
    popout = popout[0]
    px, py, pw, ph = geometry(popout)
    shot(args.shots, "menus-pop-out.png")
    # The ⋯ button at the header's end, left of the close button.
    click_at(px + pw - 56, py + 30)
    opened = wait(menu_windows, 5)
    if not check(len(opened) == 1, "the pop-out's ⋯ opens a menu window: %s" % opened):
        shot(args.shots, "menus-pop-out-no-menu.png")
        return
    menu = geometry(opened[0])
    check(on_screen(menu), "the pop-out's menu lies whole on the screen: %s" % (menu,))
    check(menu[3] > ph, "the menu is taller than the short pop-out: %s over %s" % (menu, (px, py, pw, ph)))
    shot(args.shots, "menus-pop-out-menu.png")
    click_at(1300, 900)
    check(wait(lambda: not menu_windows(), 3), "a click on the desktop closes the pop-out's menu")
    check(not mapped_menus_in_tree(), "nothing of the pop-out's menu stays mapped")
    shot(args.shots, "menus-pop-out-closed.png")

    # Its last entry, "Settings…", reached by the keyboard: the app's setup sheet opens.
    click_at(px + pw - 56, py + 30)
    if check(bool(wait(menu_windows, 5)), "the pop-out's ⋯ opens its menu again"):
        key("Up", "Return")
        check(wait(lambda: not menu_windows(), 3), "Return on the last entry closes the menu")
        sheet = wait(lambda: search("--pid", str(program.pid), "--name", "^Set up Notes$"), 5)
        check(bool(sheet), "the menu's last entry, Settings…, opens the app's setup sheet")
        if sheet:
            shot(args.shots, "menus-pop-out-settings.png")
            run("wmctrl", "-i", "-c", sheet[0])
            wait(lambda: not search("--pid", str(program.pid), "--name", "^Set up Notes$"), 5)

    # The pop-out closed by the window manager while its menu is open: the menu goes with it.
    time.sleep(0.3)
    click_at(px + pw - 56, py + 30)
    if check(bool(wait(menu_windows, 5)), "the pop-out's ⋯ opens its menu once more"):
        run("wmctrl", "-i", "-c", popout)
        check(wait(lambda: not search("--pid", str(program.pid), "--name", "^Notes$"), 5),
              "the window manager closes the pop-out under its menu")
        check(wait(lambda: not menu_windows(), 3), "the pop-out's closing closes its menu")
        check(not mapped_menus_in_tree(), "nothing of its menu stays mapped: %s" % mapped_menus_in_tree())
        shot(args.shots, "menus-pop-out-owner-closed.png")


def tool_tip(bus, name):
    """What a tray host shows over the item: its tooltip's title, else its title, which hosts
    (the XFCE and KDE panels) show where the tooltip is empty."""
    item = props(bus, name)
    return str(item["ToolTip"][2]) or str(item["Title"])


def popovers(program):
    """The program's tray popovers on screen: its windows titled Merrowby, as wide as a popover."""
    return [w for w in search("--pid", str(program.pid), "--name", "^Merrowby$") if geometry(w)[2] == 340]


def install_fresh(args, program):
    """An app installed now, through its file and the approval sheet: the status menu marks it new."""
    path = os.path.join(os.environ["HOME"], "fresh.json")
    with open(path, "w") as f:
        json.dump(app("zfresh", "Fresh", [{"text": "Just installed"}]), f)
    subprocess.run([args.merrowby, "--open", path], env=dict(os.environ, QT_QPA_PLATFORM="xcb"), timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sheet = wait(lambda: search("--pid", str(program.pid), "--name", "^Add Fresh\\?$"), 10)
    if not check(bool(sheet), "opening the app's file asks on the approval sheet"):
        return False
    time.sleep(1.5)  # a sheet ignores keys for its first second
    run("xdotool", "windowactivate", "--sync", sheet[0])
    run("xdotool", "key", "--clearmodifiers", "Return")
    ready = wait(lambda: search("--pid", str(program.pid), "--name", "^Fresh is ready$"), 10)
    if not check(bool(ready), "Return allows it: the ready panel shows"):
        return False
    run("xdotool", "windowactivate", "--sync", ready[0])
    run("xdotool", "key", "--clearmodifiers", "Escape")
    if not wait(lambda: not search("--pid", str(program.pid), "--name", "^Fresh is ready$"), 5):
        run("wmctrl", "-i", "-c", ready[0])
    return True


def tray_roads(args, bus, watcher, program):
    names = wait(lambda: len(watcher.registered()) >= 2 and watcher.registered(), 20) or []
    by_id = {}
    for name in names:
        try:
            by_id[str(props(bus, name)["Id"])] = name
        except dbus.exceptions.DBusException:
            pass  # an item that went again
    if not check({"merrowby", "merrowby-tea"} <= set(by_id), "the tray items register: %s" % sorted(by_id)):
        return
    tea_item = dbus.Interface(bus.get_object(by_id["merrowby-tea"], "/StatusNotifierItem"), ITEM)

    # ---- an app's own short popover: its card's ⋯ menu is whole, the popover stays ----
    check(tool_tip(bus, by_id["merrowby-tea"]) == "Tea", "the tea item offers its tooltip while shut")
    tea_item.Activate(800, 10)
    shown = wait(lambda: popovers(program), 5)
    if not check(bool(shown), "a click on the app's tray item opens its popover"):
        return
    popover = shown[0]
    px, py, pw, ph = geometry(popover)
    check(wait(lambda: tool_tip(bus, by_id["merrowby-tea"]) == "", 3),
          "no tooltip is offered over the open popover")
    time.sleep(0.6)  # past the click's settling time
    shot(args.shots, "menus-tray-popover.png")
    click_at(px + pw - 24, py + 32)
    opened = wait(menu_windows, 5)
    if check(len(opened) == 1, "the card's ⋯ opens a menu window over the popover: %s" % opened):
        menu = geometry(opened[0])
        check(on_screen(menu) and menu[3] > ph,
              "the card's menu is whole on the screen and taller than the short popover: %s over %s"
              % (menu, (px, py, pw, ph)))
        check(popover in popovers(program), "the popover stays open under its menu")
        shot(args.shots, "menus-tray-card-menu.png")
        key("Escape")
        check(wait(lambda: not menu_windows(), 3), "Escape closes the card's menu")
        time.sleep(0.3)
        check(popover in popovers(program), "the popover stays open once its menu closed")
    key("Escape")
    check(wait(lambda: not popovers(program), 3), "Escape then closes the popover")
    check(wait(lambda: tool_tip(bus, by_id["merrowby-tea"]) == "Tea", 3), "the tooltip is offered again")

    # ---- the popover hiding under its open card menu takes the menu with it ----
    time.sleep(0.6)  # past the click's settling time
    tea_item.Activate(800, 10)
    if wait(lambda: popovers(program), 5):
        time.sleep(0.6)
        click_at(px + pw - 24, py + 32)
        if check(bool(wait(menu_windows, 5)), "the card's ⋯ opens its menu again"):
            time.sleep(0.6)
            tea_item.Activate(800, 10)  # the panel's click on the item, which shuts its popover
            check(wait(lambda: not popovers(program), 3), "a click on the tray item shuts the popover under its menu")
            check(wait(lambda: not menu_windows(), 3), "the popover's hiding closes the card's menu")
            check(not mapped_menus_in_tree(), "nothing of the card's menu stays mapped: %s" % mapped_menus_in_tree())
            shot(args.shots, "menus-tray-owner-hidden.png")
        if popovers(program):
            key("Escape")
            wait(lambda: not popovers(program), 3)

    # ---- the status menu, at its last app, new: no taller than the free height less 60 ----
    if not install_fresh(args, program):
        return
    time.sleep(0.4)
    # It opens under the pointer, as from a panel at the top.
    run("xdotool", "mousemove", "800", "4")
    subprocess.run([args.merrowby, "--open", "merrowby://card/zfresh"], env=dict(os.environ, QT_QPA_PLATFORM="xcb"),
                   timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = wait(lambda: popovers(program), 5)
    if not check(bool(shown), "a link to an app without a tray item opens the status menu"):
        return
    popover = shown[0]
    px, py, pw, ph = wait(lambda: geometry(popover)[3] > 300 and geometry(popover), 5) or geometry(popover)
    check(ph <= 1000 - 60 and on_screen((px, py, pw, ph)),
          "the status menu is at most the free height less 60: %s" % ((px, py, pw, ph),))
    check(tool_tip(bus, by_id["merrowby"]) == "", "no tooltip is offered over the open status menu")
    time.sleep(0.6)
    shot(args.shots, "menus-status-menu-last-card.png")
    # The last tile ends the list above the footer: its ⋯ at the end of its header, about 110
    # pixels above the popover's bottom (the tile, a one-line card, is about 100 high).
    opened = []
    for up in (110, 100, 120, 90, 130):
        click_at(px + pw - 32, py + ph - up)
        opened = wait(menu_windows, 1.5)
        if opened:
            break
    if check(len(opened) == 1, "the last card's ⋯ opens a menu window at the first click on it: %s" % opened):
        menu = geometry(opened[0])
        check(on_screen(menu), "the last card's menu is whole on the screen: %s" % (menu,))
        check(menu[1] + menu[3] <= py + ph, "near the bottom it opens above its button: %s" % (menu,))
        check(popover in popovers(program), "the status menu stays open under the card's menu")
        shot(args.shots, "menus-status-menu-card-menu.png")
        click_at(40, 900)
        check(wait(lambda: not menu_windows(), 3), "a click on the desktop closes the card's menu")
        time.sleep(0.3)
        check(popover in popovers(program), "the status menu stays open, its new card still new")
        shot(args.shots, "menus-status-menu-still-new.png")
    key("Escape")
    check(wait(lambda: not popovers(program), 3), "Escape closes the status menu")
    check(wait(lambda: tool_tip(bus, by_id["merrowby"]) == "Merrowby", 3), "the program's tooltip is offered again")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--merrowby", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    config = os.path.join(os.environ["XDG_CONFIG_HOME"], "Merrowby", "Merrowby.conf")
    write_apps(config)
    bus = dbus.SessionBus()
    watcher = Watcher()
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    program = subprocess.Popen([args.merrowby], env=env)
    try:
        dock_roads(args, config, program)
        pop_out_roads(args, program)
        tray_roads(args, bus, watcher, program)
    finally:
        if program.poll() is None:
            program.terminate()
            program.wait(10)
        watcher.stop()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
