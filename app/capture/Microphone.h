#pragma once

// The microphone recordings of the running apps: at most one per app, each into a new private
// AAC file ("recording-<UUID>.m4a") in the folder its start names, ended by itself when its
// time limit runs out and kept until the app stops it. The tray's indicator and the card
// header read `active`; stopping, archiving or removing an app and quitting cancel recordings,
// which deletes their files.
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
