#pragma once

// What the key flows (pick-up, rotation, maintenance, reset) share.

#include "core/messaging/E2ESync.h"

#include <QDateTime>

namespace merrowby::E2ESync {

// The time cut down to its whole second, in UTC.
QDateTime wholeSecond(const QDateTime& time);
// The number of the keys' current epoch, 0 when they have none.
qint64 currentNumber(const Keys& keys);

} // namespace merrowby::E2ESync
