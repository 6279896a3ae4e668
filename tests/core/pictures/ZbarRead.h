#pragma once

// QR pictures read back by a real decoder (zbarimg), and where the tests keep them.

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>

namespace merrowby::ZbarRead {

// $MERROWBY_PNG_DIR, else /tmp/merrowby-qr, made when missing.
inline QString pngDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("MERROWBY_PNG_DIR") ? QStringLiteral("/tmp/merrowby-qr")
                                                                        : qEnvironmentVariable("MERROWBY_PNG_DIR");
    QDir().mkpath(dir);
    return dir;
}

// What zbarimg reads from the picture, byte for byte.
inline QByteArray decoded(const QString& path)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), path});
    if (!zbar.waitForFinished(30000) || zbar.exitCode() != 0)
        return "zbarimg failed: " + zbar.readAllStandardError();
    QByteArray out = zbar.readAllStandardOutput();
    if (out.endsWith('\n')) // zbarimg ends each symbol with a line feed
        out.chop(1);
    return out;
}

} // namespace merrowby::ZbarRead
