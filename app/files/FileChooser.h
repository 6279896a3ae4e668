#pragma once

// The file chooser of a card's file inputs and of the file-picking steps: the desktop's own
// chooser, reached through the desktop portal (org.freedesktop.portal.FileChooser), so it is
// awaited like any other reply and never spins an event loop of its own. Files only, never
// folders; the accept list narrows what it offers.

#include "core/services/FilePickerService.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <QCoroTask>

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

// Asks the portal on `bus`; the chosen files' paths, or none when the person cancelled or
// chose nothing. Throws ActionFailure "Choosing files isn't available here" when no portal
// answers.
QCoro::Task<std::optional<QStringList>> chooseFilesForInput(QStringList accept, bool multiple,
                                                            std::optional<QString> prompt,
                                                            QDBusConnection bus = QDBusConnection::sessionBus());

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
