#pragma once

// Letting the event loop run for a while, so timers and queued notices of the watchers fire.

#include "tests/core/async/TestLoop.h"

#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace merrowby {

namespace TestWatch {

// Runs the event loop for `seconds`.
inline void spin(double seconds)
{
    TestLoop::ensureApp();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` answers true or `seconds` have passed; answers `done()`.
inline bool spinUntil(const std::function<bool()>& done, double seconds)
{
    TestLoop::ensureApp();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

} // namespace TestWatch
} // namespace merrowby
