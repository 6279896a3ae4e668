/*
 * Converts a recorded video into an MP4 by running external tools without blocking the event loop.
 * run() probes the source, works out the target size, encodes, then probes the output to report
 * the length and size actually written. runTool() carries both kinds of call and reports through
 * Ran, whose fields together tell a tool that never started from one that overran, crashed or
 * returned an error.
 */
#include "app/capture/VideoExport.h"

#include "core/store/FileOps.h"

#include <QCoroProcess>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>

namespace merrowby::VideoExport {

namespace {

// Absolute paths, since the tools are started without relying on a PATH.
const QString probeTool = QStringLiteral("/usr/bin/ffprobe");
const QString exportTool = QStringLiteral("/usr/bin/ffmpeg");
// Bounds on one tool run: a probe is quick; an export of the longest recording at the largest
// size takes a few minutes on a slow machine.
constexpr int probeMs = 30'000;
constexpr int exportMs = 15 * 60'000;

// Not finished with an empty reason means the tool didn't start; not finished with a reason means
// it overran its time or crashed. Only a normal exit sets finished, and code must then be 0 for
// success.
struct Ran {
    bool finished = false;
    int code = -1;
    QByteArray out;
    QString reason;
};

QCoro::Task<Ran> runTool(const QString& tool, const QStringList& arguments, int bound)
{
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment());
    process.start(tool, arguments);
    Ran ran;
    // The untouched defaults, above all the empty reason, are how run() recognises a tool that
    // didn't start.
    if (!co_await qCoro(process).waitForStarted(5000))
        co_return ran;
    if (!co_await qCoro(process).waitForFinished(bound)) {
        process.kill();
        // Gives the killed process time to end before the QProcess is destroyed.
        co_await qCoro(process).waitForFinished(5000);
        ran.reason = QStringLiteral("it took too long");
        co_return ran;
    }
    ran.finished = process.exitStatus() == QProcess::NormalExit;
    ran.code = process.exitCode();
    ran.out = process.readAllStandardOutput();
    // The last line of the error output, at most 300 characters, becomes the reason. It is never
    // left empty here, so a crash isn't mistaken for a tool that didn't start.
    const QStringList lines =
        QString::fromLocal8Bit(process.readAllStandardError()).trimmed().split(u'\n', Qt::SkipEmptyParts);
    ran.reason = lines.isEmpty() ? QStringLiteral("the encoder stopped") : lines.last().trimmed().left(300);
    co_return ran;
}

// What a file holds, as the probe reads it.
struct Probed {
    std::optional<QSize> shown; // the first picture's size as shown, turned by its rotation
    bool sound = false;
    std::optional<double> seconds;
};

QCoro::Task<std::optional<Probed>> probe(const QString& path)
{
    // Asks for just the fields read below, as JSON. The "--" ends the options, so a path beginning
    // with a hyphen is still taken as a file.
    const QStringList arguments{
        QStringLiteral("-v"),
        QStringLiteral("error"),
        QStringLiteral("-show_entries"),
        QStringLiteral("stream=codec_type,width,height:stream_side_data=rotation:format=duration"),
        QStringLiteral("-of"),
        QStringLiteral("json"),
        QStringLiteral("--"),
        path};
    const Ran ran = co_await runTool(probeTool, arguments, probeMs);
    if (!ran.finished || ran.code != 0)
        co_return std::nullopt;
    const QJsonObject read = QJsonDocument::fromJson(ran.out).object();
    Probed probed;
    bool ok = false;
    // The duration arrives as a string such as "12.48". A missing or unreadable one fails the
    // conversion and leaves seconds unset instead of 0.
    if (const double seconds = read[QStringLiteral("format")][QStringLiteral("duration")].toString().toDouble(&ok); ok)
        probed.seconds = seconds;
    for (const QJsonValue stream : read[QStringLiteral("streams")].toArray()) {
        const QString type = stream[QStringLiteral("codec_type")].toString();
        if (type == QLatin1String("audio"))
            probed.sound = true;
        // Only the first video stream gives the size, the same one that run() maps as 0:v:0.
        if (type != QLatin1String("video") || probed.shown)
            continue;
        QSize size(stream[QStringLiteral("width")].toInt(), stream[QStringLiteral("height")].toInt());
        // A quarter turn swaps the sides: 1920 by 1080 with a rotation of -90 or 270 is shown as
        // 1080 by 1920, while 180 leaves it alone. Side data without a rotation reads as 0.
        for (const QJsonValue side : stream[QStringLiteral("side_data_list")].toArray())
            if (std::abs(std::lround(side[QStringLiteral("rotation")].toDouble())) % 180 == 90)
                size.transpose();
        probed.shown = size;
    }
    co_return probed;
}

} // namespace

QCoro::Task<ExportedVideo> run(QString source, QString quality, bool sound, QString output)
{
    const std::optional<Probed> recorded = co_await probe(source);
    // An unreadable file, one without a video stream and one with a zero side all get the same
    // message.
    if (!recorded || !recorded->shown || recorded->shown->isEmpty())
        throw CapabilityFailure(QStringLiteral("The camera didn't return a video"));
    const QSize size = Camera::fitted(*recorded->shown, Camera::preset(quality));
    // With -nostdin and -y the tool neither waits for input nor asks before overwriting the
    // output. ffmpeg turns the picture upright before the filter runs, so the scale uses the size
    // as shown. The yuv420p format needs an even width and height.
    QStringList arguments{
        QStringLiteral("-nostdin"), QStringLiteral("-v"),
        QStringLiteral("error"),    QStringLiteral("-y"),
        QStringLiteral("-i"),       source,
        QStringLiteral("-map"),     QStringLiteral("0:v:0"),
        QStringLiteral("-vf"),      QStringLiteral("scale=%1:%2").arg(size.width()).arg(size.height()),
        QStringLiteral("-c:v"),     QStringLiteral("libx264"),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    // Mapping a sound stream that isn't there would make the export fail, so the probe has to have
    // found one. As the video is mapped explicitly, sound is left out unless mapped too.
    if (sound && recorded->sound)
        arguments << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-c:a")
                  << QStringLiteral("aac");
    // ffmpeg applies output options to the file named after them, so the output path has to come
    // last.
    arguments << QStringLiteral("-map_metadata") << QStringLiteral("-1") << QStringLiteral("-movflags")
              << QStringLiteral("+faststart") << QStringLiteral("-f") << QStringLiteral("mp4") << output;
    const Ran ran = co_await runTool(exportTool, arguments, exportMs);
    // Must come before the general check below, which would otherwise report a tool that didn't
    // start with an empty reason.
    if (!ran.finished && ran.reason.isEmpty()) {
        QFile::remove(output);
        throw CapabilityFailure(QStringLiteral("Couldn't prepare the video"));
    }
    // Covers an overrun, a crash and an error code; a partly written file is deleted before the
    // failure is thrown.
    if (!ran.finished || ran.code != 0) {
        QFile::remove(output);
        throw CapabilityFailure(QStringLiteral("Couldn't save the video: ") + ran.reason);
    }
    ExportedVideo exported;
    const std::optional<Probed> made = co_await probe(output);
    // The recording's length stands in when the export's doesn't read.
    exported.seconds = made && made->seconds ? *made->seconds : recorded->seconds.value_or(0);
    // A result that can't be read back isn't a failure: the size just stays unset.
    if (made && made->shown && !made->shown->isEmpty())
        exported.size = made->shown;
    co_return exported;
}

} // namespace merrowby::VideoExport
