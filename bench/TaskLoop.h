#pragma once

// The one Qt application of a benchmark without a display, and a task run to its end on it.

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>

#include <optional>

namespace merrowby {

namespace TaskLoop {

inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "merrowby-bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until the task has its value.
template <typename T>
T wait(QCoro::Task<T> task)
{
    // A benchmark that draws has its own (GUI) application already.
    if (!QCoreApplication::instance())
        application();
    QEventLoop loop;
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<void> {
        result.emplace(co_await std::move(task));
        loop.quit();
    };
    QCoro::Task<void> running = runner();
    if (!result)
        loop.exec();
    return std::move(*result);
}

} // namespace TaskLoop
} // namespace merrowby
