#pragma once

// An xdg-open of the test's own, first on PATH while it lives: each run appends its arguments,
// one a line, to a file, and ends with the given status.

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace merrowby {

class FakeOpener {
public:
    explicit FakeOpener(int status)
    {
        QFile script(dir.filePath("xdg-open"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '%1'\nexit %2\n")
                         .arg(dir.filePath("args"))
                         .arg(status)
                         .toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8() + (path.isEmpty() ? QByteArray() : ':' + path));
    }
    ~FakeOpener() { qputenv("PATH", path); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // Every argument it was given so far, in order.
    QStringList arguments() const
    {
        QFile file(dir.filePath("args"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QByteArray path;
};

} // namespace merrowby
