#pragma once

// The program's side of the desktop widgets. The widget host can't reach the apps: it draws
// cards from the snapshot files this feed keeps in the shared group folder, one per app that can
// run, with the index of those apps. A change of an app's state, settings or meta marks it; 2
// seconds later every marked app's snapshot is made again and written when its fingerprint
// changed, and the widget host is told on the session bus to read its files again, no more often
// than a spacing that depends on how urgent the change was.
//
// Main thread only. One shared feed per process, off until `start`.

#include "app/library/Library.h"
#include "core/surfaces/WidgetSnapshots.h"

#include <QByteArray>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

class RunningApp;

class WidgetFeed : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    // The one feed of the program.
    static WidgetFeed& shared();

    // A feed that tells the widget host through `reload` (the reload signal when empty).
    explicit WidgetFeed(std::function<void()> reload = {}, QObject* parent = nullptr);
    ~WidgetFeed() override;

    // Turns the feed on over the library and writes every offered app's snapshot and the index.
    // Stays off when MERROWBY_SANDBOX is set (test runs) or there is no group folder.
    void start(Library& library);
    // Turns it on over a library and a folder of one's own (tests).
    void start(Library& library, const QString& folder);
    bool isOn() const { return bool(m_library); }

    // The apps that get snapshots, appear in the index and can be clicked: the turned-on apps, in
    // library order, that can run.
    static std::vector<RunningApp*> offeredApps(const Library& library);

    // Makes the app's snapshot and writes it when its fingerprint changed; true when the file was
    // written (or removed for being too large).
    bool writeSnapshot(RunningApp& app);
    // Rewrites every offered app's snapshot and, when it changed, the index; nothing while the
    // library waits for the keyring, whose answer loads the apps again and so rewrites them.
    void writeIndex();
    // The change pipeline.
    void watch(RunningApp& app);
    void markChanged(const QString& app);
    void flush();
    // Tells the widget host now when the last time is `spacing` seconds ago, else then.
    void reloadTimelines(double spacing);

    // Every start and end of an action run the user started, on any surface.
    void userRunStarted(const QString& app);
    void userRunEnded(RunningApp& app, const QString& action);

    // For the widget's clicks (the widget action requests): "<app>/<action>" of each click whose
    // run hasn't ended, and those whose app's snapshot was rewritten while it ran.
    QSet<QString>& clicked() { return m_clicked; }
    QSet<QString>& clickedChanged() { return m_clickedChanged; }
    QSet<QString>& pending() { return m_pending; }
    Library* library() const { return m_library.data(); }
    const QString& folder() const { return m_folder; }

    // What tests look at: when the delayed reload is due, and how long a flush waits.
    std::optional<Clock::time_point> reloadDue() const { return m_reloadDue; }
    std::chrono::milliseconds flushDelay{2000};
    // The clock of the reload spacing (tests move it).
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

    // The seconds between reloads: after ordinary changes, and around runs the user started.
    static constexpr double ordinarySpacing = 60;
    static constexpr double urgentSpacing = 10;

private:
    struct Watch {
        QPointer<RunningApp> app;
        std::vector<QMetaObject::Connection> connections;
    };

    // Follows what decides which apps are offered; a change queues a rewrite.
    void trackLibrary();
    void queueRewrite();
    void forget(Watch& watch);
    void sendReload();

    std::function<void()> m_reload;
    QPointer<Library> m_library;
    QString m_folder;
    QHash<QString, Watch> m_watched;
    // The installed apps whose ability to run is followed, so that the index follows it.
    QHash<QString, Watch> m_tracked;
    QSet<QString> m_pending;
    QTimer m_flushing;
    QHash<QString, QByteArray> m_last;
    std::optional<std::vector<WidgetSnapshots::Entry>> m_lastIndex;
    std::optional<Clock::time_point> m_lastReload;
    QTimer m_reloadLater;
    std::optional<Clock::time_point> m_reloadDue;
    QHash<QString, int> m_userRuns;
    QSet<QString> m_clicked;
    QSet<QString> m_clickedChanged;
    bool m_rewriteQueued = false;
};

} // namespace merrowby
