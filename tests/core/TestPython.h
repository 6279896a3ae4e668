#pragma once

// Other readers' answers to compare with: a script run under the system's Python. When the
// module it needs is missing, the failure names the Debian package scripts/deps installs.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace merrowby::TestPython {

// Runs `script` under /usr/bin/python3 with `input` on its standard input, after checking that
// `module` (packaged as python3-<module>) imports; on success `output` holds what it printed.
inline ::testing::AssertionResult run(const char* script, const QByteArray& input, const char* module,
                                      QByteArray& output)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import ") + QString::fromLatin1(module)});
    if (!probe.waitForStarted(30000))
        return ::testing::AssertionFailure() << "python3 is missing: /usr/bin/python3 did not start (scripts/deps "
                                             << "installs it, with python3-" << module << ")";
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return ::testing::AssertionFailure()
               << "python3-" << module << " is missing (scripts/deps installs it): "
               << "/usr/bin/python3 can't import " << module << ": " << probe.readAllStandardError().toStdString();
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromUtf8(script)});
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return ::testing::AssertionFailure()
               << "the " << module << " script failed: " << process.readAllStandardError().toStdString();
    output = process.readAllStandardOutput();
    return ::testing::AssertionSuccess();
}

} // namespace merrowby::TestPython
