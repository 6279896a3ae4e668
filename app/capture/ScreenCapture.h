#pragma once

// Screenshots with the desktop's own screenshot tool, scrot (/usr/bin/scrot), into a new PNG of
// the app's folder: a "capture-<UUID>.png" the program made empty and 0600 with O_EXCL in a 0700
// folder. The tool's arguments come from one fixed row per mode (region: the area the person
// dragged, given to the tool by its position; window: the person clicks one; screen: at once),
// and only the display's variables reach it. The tool's own selection tells no position, so a
// region is checked against the screens before the tool runs: cut to the screen showing most of
// it, "Cancelled" when it lies off every screen. Escape, or a picture without pixels, is
// "Cancelled". Needs an X display.

#include "app/capture/PickedArea.h"

#include <QCoroTask>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

namespace ScreenCapture {

inline constexpr double toolSeconds = 300;

// The tool and its arguments per mode: the mode only picks a row, so nothing an app writes
// ever reaches the tool's command line.
const QString& executable();
// region (an area given by its position, which the person chose with the area picker),
// window, screen; none for any other mode.
std::optional<QStringList> modeArguments(const QString& mode);
// The whole argument list for a capture into the file; a region's area follows its row.
QStringList arguments(const QString& mode, const QString& file, const QRect& area = QRect());
// The part of the area that the screens show: it is cut to the screen holding most of it, and
// none when it lies off every screen (the tool would capture nothing of it).
std::optional<QRect> onScreens(const QRect& area, const QList<QRect>& screens);
// A new "capture-<UUID>.png" in the folder (made 0700 when missing), written 0600; fails with
// "Unknown capture mode '…'", the tool's exit message, or "Cancelled" when nothing was captured.
// A region is dragged with `pick` first (none: nothing can be picked, and a region is
// "Cancelled").
QCoro::Task<QString> capture(QString mode, QString folder, AreaPick pick = {});
// The region capture of an area in desktop coordinates, checked against the screens before the
// tool runs: "Cancelled" for an area off every screen.
QCoro::Task<QString> captureArea(QRect area, QString folder);

} // namespace ScreenCapture
} // namespace merrowby
