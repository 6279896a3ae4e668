#pragma once

// The file chooser of a card's file inputs and of the file-picking steps: the desktop's own
// chooser, reached through the desktop portal (org.freedesktop.portal.FileChooser), so it is
// awaited like any other reply and never spins an event loop of its own, and Qt's own dialog
// where no portal answers or the portal's chooser fails. A card's inputs and the file-picking
// steps get files only, never folders; the accept list narrows what is offered. The setup
// sheet's choosers ask for a folder, a file or applications through `choose`.

#include "core/services/FilePickerService.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QWindow>

#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

namespace FileChooser {

// The chooser's title: "Choose files for Merrowby", or "Choose a file for Merrowby" for one.
QString message(bool multiple);

// One pattern of a portal filter: 0 a glob, 1 a MIME type.
struct Pattern {
    uint kind = 0;
    QString text;
    friend bool operator==(const Pattern&, const Pattern&) = default;
};

// What the chooser may offer for an accept list, or none to offer any file: kinds by their
// MIME types, extensions by globs in either case. A type identifier the chooser can't name
// offers any file (the files chosen are screened against the list afterwards anyway).
std::optional<std::vector<Pattern>> patterns(const QStringList& accept);

// Asks the portal on `bus`, or, when none answers or its chooser fails (anything but the
// person's cancel), Qt's own dialog; the chosen files' paths, or none when the person cancelled
// or chose nothing. Throws ActionFailure "Choosing files isn't available here" when nothing can
// ask (no portal and no widget application).
QCoro::Task<std::optional<QStringList>> chooseFilesForInput(QStringList accept, bool multiple,
                                                            std::optional<QString> prompt,
                                                            QDBusConnection bus = QDBusConnection::sessionBus());

// One question of the setup sheet's choosers.
struct Request {
    QString title;          // what the chooser asks
    QString acceptLabel;    // its button: "Choose", "Add"
    bool directory = false; // folders only, else files only
    bool multiple = false;
    QString folder{};          // where it opens; empty: where the portal likes, else home
    QStringList globs{};       // the file names offered ("*.png"); empty: any file
    QStringList accept{};      // a file input's accept list, offered by its kinds and extensions instead
    bool showHidden = false;   // hidden files and folders shown (the Qt dialog; the portal decides itself)
    QWindow* parent = nullptr; // the window it belongs to, kept above
    bool save = false;         // asks where to save a new file, proposing `name`
    QString name{};
    // A sentence the chooser shows inside: Qt's dialog as a line of its own at its foot, the
    // portal's (which has no other place for one) as the name of the file kind it offers.
    QString message{};
};

// Asks the portal on `bus`, or, when none answers or its chooser fails (anything but the
// person's cancel), shows Qt's dialog over the parent (a widget application only). The chosen
// paths; none when the person cancelled, or nothing can ask.
QCoro::Task<std::optional<QStringList>> choose(Request request, QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace FileChooser

// The picker of the action host's file-picking steps: the same chooser.
class PortalFilePicker : public FilePickerService {
public:
    explicit PortalFilePicker(QDBusConnection bus = QDBusConnection::sessionBus()) : m_bus(std::move(bus)) {}
    QCoro::Task<std::optional<QStringList>> pick(FilePickRequest request) override;

private:
    QDBusConnection m_bus; // where the portal is asked
};

} // namespace merrowby
