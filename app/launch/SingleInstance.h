#pragma once

// One running program per user: the first `merrowby` owns a well-known name on the session bus;
// a later one hands its links and files to it over that name and exits. While the running
// program quits it turns hand-overs down, and a later one waits for the name to come free and
// then runs itself with its links.
//
// The same object runs the apps' exposed actions for the desktop: `Run` of its own interface
// (what `merrowby --run <app>/<action>` calls) and org.freedesktop.Application's
// `ActivateAction`, whose action names are the card launchers' Actions= (Expose::desktopName).
// Only programs of the same user are heard. With no program running, `ActivateAction` reaches
// one through the session bus's activation: the service file cmake/DesktopEntry.cmake writes
// beside the desktop entry names the install's program.
//
//   SingleInstance::Claim claim = SingleInstance::claim(QDBusConnection::sessionBus(), links);
//   if (claim.outcome == SingleInstance::Outcome::HandedOver) return 0;

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace merrowby {

class SingleInstance : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.merrowby.Merrowby")

public:
    static constexpr const char* serviceName = "org.merrowby.Merrowby";
    static constexpr const char* objectPath = "/org/merrowby/Merrowby";
    static constexpr const char* interfaceName = "org.merrowby.Merrowby";
    // More links than this in one call are turned down; a later launch with more sends them in
    // several calls.
    static constexpr int maxLinks = 64;

    enum class Outcome {
        Running,    // this process owns the name: it is the running program
        HandedOver, // the running program took the links
        NoBus,      // no session bus: the program runs alone, without hand-overs
        Busy,       // another program kept the name and turned the links down until the wait ended
    };
    struct Claim {
        Outcome outcome;
        // Running: the object that answers hand-overs, alive as long as it is kept.
        std::unique_ptr<SingleInstance> instance;
    };

    // Owns the name, or hands `links` to its owner. While the owner turns them down (it is
    // quitting) or goes, tries again until `waitSeconds` have passed. A running program that is
    // slow to answer gets the whole wait for one call, never a second copy of the links.
    static Claim claim(QDBusConnection bus, const QStringList& links, double waitSeconds = 15);

    ~SingleInstance() override;

    // Where handed-over links go, in the order they came.
    std::function<void(const QStringList& links)> onOpen;
    // Runs an exposed action by its id, "<app>/<action>": the text to show, or throws an Error
    // whose message is the sentence to show.
    std::function<QCoro::Task<QString>(QString id)> onRun;
    // From now on hand-overs and runs are turned down; the name goes with the process.
    void setQuitting(bool quitting) { m_quitting = quitting; }

    // How long a later process waits for a run: the longest time limit an action may have, and
    // a minute more.
    static constexpr double runWaitSeconds = 3660;
    // What asking the running program for a run came to.
    struct RunAnswer {
        enum class Outcome {
            Done,       // it ran; `text` is what it gave
            Failed,     // it didn't; `text` says why
            NotRunning, // no program owns the name
            NoBus,      // no session bus to reach one on
        };
        Outcome outcome = Outcome::Failed;
        QString text{};
    };
    // Asks the running program on `bus` to run the exposed action `id`, waiting at most
    // `waitSeconds`; never starts a program.
    static RunAnswer run(QDBusConnection bus, const QString& id, double waitSeconds = runWaitSeconds);
    // Waits at most `waitSeconds` until a program owns the name on `bus` (one just started
    // takes it early in its start, and answers calls once its launch is done); whether one does.
    static bool waitUntilRunning(QDBusConnection bus, double waitSeconds);

public Q_SLOTS:
    // The hand-over: true when the links were taken.
    Q_SCRIPTABLE bool Open(const QStringList& links);
    // Runs an exposed action; the reply, once the run ends, is its text or an error with its
    // sentence.
    Q_SCRIPTABLE QString Run(const QString& id);

private:
    friend class ApplicationAdaptor;
    explicit SingleInstance(QDBusConnection bus);

    // Whether the call came from a program of this user.
    static bool fromThisUser(const QDBusConnection& bus, const QDBusMessage& call);
    // Replies to `call` once the run of `id` has ended: with its text when `withText`, else
    // with no value; a failure is an error reply with its sentence.
    void answerRun(const QString& id, const QDBusMessage& call, QDBusConnection bus, bool withText);

    QDBusConnection m_bus;
    bool m_quitting = false;
};

} // namespace merrowby
