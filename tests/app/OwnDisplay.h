#pragma once

// Tests that need a Gui application on a real X server run in a fresh process of this same test
// program under xvfb-run, the only way these tests can have one: the parent starts the child and
// reads its verdict, the child runs only where the parent's marker is set.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>

namespace merrowby::OwnDisplay {

// Runs the tests `filter` names on a display `screen` ("WxHxD") of their own with `marker` set,
// and expects the one test there to pass within `timeoutMs`. `tool` is the other X program the
// child talks to; without it or xvfb-run the test skips, and fails on CI, which installs both.
inline void runChild(const char* marker, const QString& filter, const QString& tool, const QString& screen,
                     int timeoutMs)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString other = QStandardPaths::findExecutable(tool);
    if (xvfbRun.isEmpty() || other.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "xvfb-run and " << tool.toStdString() << " are needed here (scripts/deps installs them)";
        GTEST_SKIP() << "no xvfb-run or " << tool.toStdString();
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(xvfbRun, {"-a", "-s", QStringLiteral("-screen 0 %1 -nolisten tcp").arg(screen),
                          QFile::symLinkTarget("/proc/self/exe"), QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(child.waitForFinished(timeoutMs));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Whether this process is the child `marker` starts.
inline bool isChild(const char* marker)
{
    return qEnvironmentVariableIsSet(marker);
}

} // namespace merrowby::OwnDisplay
