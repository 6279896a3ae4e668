#pragma once

// One app's screen recording: the whole X screen or one window through GStreamer (ximagesrc,
// x264enc, mp4mux) into a new MP4 of the app's recordings folder, ended by the stop step or by
// its time limit or the program quitting, whose recording waits in the folder's note for the
// next stop step.

#include "core/services/CaptureService.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class QProcess;

namespace merrowby {

class ScreenRecorder : public QObject {
public:
    explicit ScreenRecorder(QString folder);
    ~ScreenRecorder() override;

    // The pipeline's arguments for a recording of the request's target at the format into the file.
    static QStringList arguments(const ScreenRecordRequest& request, const ScreenRecordFormat& format,
                                 const QString& file);

    // False never: the desktop has no picker the person could close. Fails with a sentence
    // for what this desktop can't record.
    QCoro::Task<bool> start(ScreenRecordRequest request);
    // The live recording's value, else the note's, else none.
    QCoro::Task<std::optional<JSONValue>> stop();
    bool recording() const { return m_process != nullptr; }

private:
    // Ends the pipeline cleanly (the MP4 is finished on end of stream) and gives its value.
    QCoro::Task<JSONValue> finish();
    double elapsedSeconds() const;
    // What the stop step gives for the recording: {path, seconds, size in bytes}.
    JSONValue value(double seconds) const;

    QString m_folder;
    QProcess* m_process = nullptr;
    QString m_file;
    QElapsedTimer m_elapsed;
    QTimer m_limit;
};

} // namespace merrowby
