#pragma once

// The share step's picker: the desktop has no share menu of its own, so the program shows its own
// menu at the pointer, in the menu window, offering what this machine can do with the item: copy
// it, save the file elsewhere, write an email with it, open the link in the browser, and send it
// to each reachable device of KDE Connect. The share answers whether a row was chosen and ran.
// The menu is ui/view's MenuWindow; the tools (xdg-email, xdg-open, `kdeconnect-cli
// --list-available`, `--share`, `--share-text`) start through app/system's DesktopOpener::start,
// a link for the browser or a device encoded by DesktopOpener::addressText. The launch hands it
// to the apps as RuntimeServices::share.
// Main thread only.

#include "core/services/ClipboardService.h"
#include "core/services/WindowService.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QWindow;

namespace merrowby {

namespace SharePicker {

// A device KDE Connect can reach now.
struct Device {
    QString id;
    QString name;
    friend bool operator==(const Device&, const Device&) = default;
};

// One row of the menu and what it does.
struct Choice {
    enum class Way { Copy, SaveAs, Email, Browser, Send };
    Way way = Way::Copy;
    QString label;
    QString device{}; // the device's id, for Send
    friend bool operator==(const Choice&, const Choice&) = default;
};

// What this machine offers; the launch reads them from PATH (`available`).
struct Tools {
    bool email = false;   // xdg-email
    bool browser = false; // xdg-open
    std::vector<Device> devices{};
};

// The tools found on PATH, with the devices `kdeconnect-cli` lists as reachable (none when it
// isn't installed or doesn't answer within a few seconds).
QCoro::Task<Tools> available();

// The rows for an item, in order: "Copy"; "Save As…" for a file; "Email…"; "Open in Browser"
// for a link; "Send to <device>" for each device. An empty item has none.
std::vector<Choice> choices(const ShareItem& item, const Tools& tools);

// Does what the row says with the item: Copy puts the file, else the link, else the text on the
// clipboard; Save As… asks where (over `parent`) and writes a copy of the file there; Email…
// starts xdg-email with the file attached and the text and link as its body; Open in Browser
// hands the link to xdg-open; Send hands the file, else the link, else the text to
// kdeconnect-cli for the device. True when it ran; false when the person cancelled the save.
// Throws ActionFailure with what went wrong. The save chooser is the portal's on `bus`.
QCoro::Task<bool> run(Choice choice, ShareItem item, std::shared_ptr<ClipboardService> clipboard,
                      QWindow* parent = nullptr, QDBusConnection bus = QDBusConnection::sessionBus());

// The whole share: the menu at the pointer, in the program's window under it (else the window
// with the keyboard), then the chosen row run. False when the menu closed without a choice,
// when the item is empty, or when another share is still open. Throws ActionFailure "Open the
// card and click Share again: there's no Merrowby window to show the share menu in" when the
// program shows no window.
QCoro::Task<bool> share(ShareItem item, std::shared_ptr<ClipboardService> clipboard);

} // namespace SharePicker
} // namespace merrowby
