#pragma once

// xclip as the other program on a test's display: runs it while the event loop keeps serving the
// clipboard (a program that reads what this one copied waits for it to answer), copies with it
// and pastes with it.

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace merrowby::Xclip {

// Runs a program to its end, at most 20 s, and gives its standard output.
inline QByteArray run(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(5000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    return process.readAllStandardOutput();
}

// Copies in another program: xclip takes the clipboard and serves it from the background.
inline void copy(const QByteArray& bytes, const QString& type = QStringLiteral("UTF8_STRING"))
{
    run(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", type, "-i"}, bytes);
}

// What another program pastes of the type.
inline QByteArray paste(const QString& type = QStringLiteral("UTF8_STRING"))
{
    return run(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", type, "-o"});
}

// Runs the event loop until the count a watch raises has changed, or 8 s have passed.
inline bool awaitChange(const int& told)
{
    const int before = told;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (told != before)
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(8000, &loop, &QEventLoop::quit);
    loop.exec();
    return told != before;
}

} // namespace merrowby::Xclip
