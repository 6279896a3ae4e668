#pragma once

// Screenshots with the desktop's own screenshot tool, into a new PNG of the app's folder.

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace merrowby {

namespace ScreenCapture {

inline constexpr double toolSeconds = 300;

// The tool and its arguments per mode: the mode only picks a row, so nothing an app writes
// ever reaches the tool's command line.
const QString& executable();
// region, window, screen; none for any other mode.
std::optional<QStringList> modeArguments(const QString& mode);
// The whole argument list for a capture into the file.
QStringList arguments(const QString& mode, const QString& file);
// A new "capture-<UUID>.png" in the folder (made 0700 when missing), written 0600; fails with
// "Unknown capture mode '…'", the tool's exit message, or "Cancelled" when nothing was captured.
QCoro::Task<QString> capture(QString mode, QString folder);

} // namespace ScreenCapture
} // namespace merrowby
