#pragma once

// The picture tools the drawing and composition tests check their files with and make their
// fixtures with (ImageMagick, pngcheck, exiftool): run to the end, their output given back.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <optional>

namespace merrowby::PictureTools {

// The tool's standard output; none, and a failure of the test, when it can't run or exits with
// another status than `status`.
inline std::optional<QByteArray> run(const QString& program, const QStringList& arguments, int status = 0)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != status) {
        ADD_FAILURE() << qPrintable(program) << " " << qPrintable(arguments.join(' ')) << ": "
                      << tool.readAllStandardError().constData() << tool.readAllStandardOutput().constData();
        return std::nullopt;
    }
    return tool.readAllStandardOutput();
}

// "<width>x<height> <format>" of a picture file, as ImageMagick reads it.
inline QString identify(const QString& file)
{
    return QString::fromUtf8(run("identify", {"-format", "%wx%h %m", file}).value_or(QByteArray())).trimmed();
}

// Whether pngcheck finds the file a sound PNG.
inline bool pngSound(const QString& file)
{
    return run("pngcheck", {"-q", file}).has_value();
}

// The number of pixels that differ between two pictures ("compare -metric AE"); -1 when the
// tool can't tell (it exits with 1 when they differ).
inline long differingPixels(const QString& a, const QString& b)
{
    QProcess tool;
    tool.start("compare", {"-metric", "AE", a, b, "null:"});
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() > 1)
        return -1;
    bool ok = false;
    const long count = QString::fromUtf8(tool.readAllStandardError()).trimmed().toLong(&ok);
    return ok ? count : -1;
}

} // namespace merrowby::PictureTools
