#pragma once

// The microphone recordings of the running apps (`Recordings::shared()`): at most one per app,
// each into a new private AAC file ("recording-<UUID>.m4a", made 0600 with O_EXCL in a 0700
// folder before the recorder writes into it) in the folder its start names, through QtMultimedia
// over GStreamer (pulsesrc), from the input the sound server has as its default at that start
// (asked through app/watch's `PulseEvents`, since the toolkit's own default stays the first
// input it saw; a headset plugged in later is used at the next start). A start returns once
// sound arrives, or fails with "Couldn't start the microphone" within 20 s (at once without any
// input); a start whose source stalls (it can when another recording starts or runs beside it)
// is made again from a new session and a new file after 5 s. Apps record at once, each into its
// own file. A recording ends by itself when its time limit runs out and is kept until the app
// stops it; `cancel` deletes the file. The tray's indicator and the card header read `active`;
// stopping, archiving, reinstalling or removing an app and quitting cancel recordings. Needs a
// microphone (a PulseAudio source).
//
// Everything here belongs to the main thread.

#include "core/json/JSONValue.h"

#include <QAudioDevice>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace merrowby {

class Recordings : public QObject {
    Q_OBJECT

public:
    // The one registry of the process.
    static Recordings& shared();

    Recordings();
    ~Recordings() override;

    // App id to the start of its recording, while its microphone records.
    const QHash<QString, QDateTime>& active() const { return m_active; }
    bool isRecording(const QString& app) const { return m_active.contains(app); }

    // Starts the app's recording from the sound server's default input of this moment, once
    // sound arrives. Fails with "Already recording. Run mic.record.stop first" while the app
    // records, and with "Couldn't start the microphone" when there is none or it gives nothing.
    QCoro::Task<void> start(QString app, QString folder, double maxSeconds);
    // Ends the app's recording, or the one its limit ended, and keeps the file: {"path",
    // "seconds", "at"}. Fails with "Not recording. Run mic.record.start first".
    QCoro::Task<JSONValue> stop(QString app);
    // Ends the app's recording (every app's with none) and deletes its file. Never fails.
    void cancel(const std::optional<QString>& app);

    // How long a recorder may take to start giving sound (each attempt, and all of them) or to
    // finish its file.
    static constexpr int attemptMilliseconds = 5000;
    static constexpr int startMilliseconds = 20000;
    static constexpr int finishMilliseconds = 10000;

Q_SIGNALS:
    // `active` changed.
    void changed();

private:
    struct Live;
    // A recorder of the input for a new private file in the folder, not yet recording.
    std::shared_ptr<Live> prepare(const QString& folder, const QAudioDevice& input);
    void end(Live& live);
    void setActive(const QString& app, std::optional<QDateTime> started);

    std::map<QString, std::shared_ptr<Live>> m_live;
    QHash<QString, QDateTime> m_active;
};

} // namespace merrowby
