#pragma once

// Clips made at test time with GStreamer's test sources: VP8 frames of test bars (or another
// pattern) and a Vorbis tone in a WebM file.

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace merrowby::TestClips {

// clip.webm in the folder; empty when gst-launch-1.0 is missing or fails.
inline QString webm(const QTemporaryDir& dir, int videoFrames, int audioBuffers, const QString& pattern = {})
{
    const QString file = dir.filePath("clip.webm");
    const QString launch = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (launch.isEmpty())
        return {};
    QStringList arguments{
        "-q",       "webmmux",          "name=mux",     "!",
        "filesink", "location=" + file, "videotestsrc", "num-buffers=" + QString::number(videoFrames)};
    if (!pattern.isEmpty())
        arguments << "pattern=" + pattern;
    arguments << QStringList{"!",
                             "video/x-raw,width=160,height=90,framerate=30/1",
                             "!",
                             "vp8enc",
                             "!",
                             "mux.",
                             "audiotestsrc",
                             "num-buffers=" + QString::number(audioBuffers),
                             "!",
                             "audioconvert",
                             "!",
                             "vorbisenc",
                             "!",
                             "mux."};
    QProcess gst;
    gst.start(launch, arguments);
    if (!gst.waitForFinished(60'000) || gst.exitCode() != 0)
        return {};
    return file;
}

} // namespace merrowby::TestClips
