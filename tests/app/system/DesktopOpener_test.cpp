#include "app/system/DesktopOpener.h"

#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// An xdg-open of the test's own on PATH: writes its arguments, one a line, and ends with the
// given status.
class FakeOpener {
public:
    explicit FakeOpener(int status)
    {
        QFile script(dir.filePath("xdg-open"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1'\nexit %2\n")
                         .arg(dir.filePath("args"))
                         .arg(status)
                         .toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8());
    }
    ~FakeOpener() { qputenv("PATH", path); }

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

std::optional<bool> open(const QUrl& address)
{
    std::optional<bool> opened;
    DesktopOpener::open(address, [&opened](bool result) { opened = result; });
    TestLoop::spinUntil([&] { return opened.has_value(); });
    return opened;
}

} // namespace

TEST(DesktopOpener, HandsTheAddressToXdgOpenAsOneArgumentAndHearsHowItEnded)
{
    TestLoop::ensureApp();
    const QUrl address("https://example.org/authorize?client_id=a b&state=x;$(touch y)");
    {
        FakeOpener opener(0);
        EXPECT_EQ(open(address), true);
        EXPECT_EQ(opener.arguments(), QStringList{address.toString(QUrl::FullyEncoded)});
    }
    {
        FakeOpener failing(4); // xdg-open: the action failed
        EXPECT_EQ(open(address), false);
    }
    {
        FakeOpener none(0);
        qputenv("PATH", QByteArray("/nonexistent"));
        EXPECT_EQ(open(address), false);
    }
}

} // namespace merrowby
