#pragma once

// A desktop tool of the test's own (xdg-open, xdg-email, kdeconnect-cli), first on PATH while it
// lives: each run appends its arguments to a file, prints what it was given to print, and ends
// with the status it was given; both may change between runs.

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

class FakeTool {
public:
    explicit FakeTool(const QString& name, int status = 0)
    {
        QFile script(dir.filePath(name));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // Each argument ends with a NUL, so one that spans lines stays one.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" >> '%1'\n[ -e '%2' ] && cat '%2'\n"
                                    "exit \"$(cat '%3')\"\n")
                         .arg(dir.filePath("args"), dir.filePath("out"), dir.filePath("status"))
                         .toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setStatus(status);
        path = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8() + (path.isEmpty() ? QByteArray() : ':' + path));
    }
    ~FakeTool() { qputenv("PATH", path); }
    FakeTool(const FakeTool&) = delete;
    FakeTool& operator=(const FakeTool&) = delete;

    void setStatus(int status) { write("status", QByteArray::number(status)); }
    // What each run prints.
    void setOutput(const QByteArray& out) { write("out", out); }

    // Every argument it was given so far, in order.
    QStringList arguments() const
    {
        QFile file(dir.filePath("args"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList words = QString::fromUtf8(file.readAll()).split(QChar(0));
        words.removeLast(); // what follows the last NUL
        return words;
    }
    // Forgets the arguments so far.
    void clear() { QFile::remove(dir.filePath("args")); }

    QTemporaryDir dir;
    QByteArray path;

private:
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// The desktop's opener of addresses.
class FakeOpener : public FakeTool {
public:
    explicit FakeOpener(int status) : FakeTool(QStringLiteral("xdg-open"), status) {}
};

} // namespace merrowby
