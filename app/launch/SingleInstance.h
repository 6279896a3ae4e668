#pragma once

// One running program per user: the first `merrowby` owns a well-known name on the session bus;
// a later one hands its links and files to it over that name and exits. While the running
// program quits it turns hand-overs down, and a later one waits for the name to come free and
// then runs itself with its links.
//
//   SingleInstance::Claim claim = SingleInstance::claim(QDBusConnection::sessionBus(), links);
//   if (claim.outcome == SingleInstance::Outcome::HandedOver) return 0;

#include <QDBusConnection>
#include <QDBusContext>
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
    // From now on hand-overs are turned down; the name goes with the process.
    void setQuitting(bool quitting) { m_quitting = quitting; }

public Q_SLOTS:
    // The hand-over: true when the links were taken.
    Q_SCRIPTABLE bool Open(const QStringList& links);

private:
    explicit SingleInstance(QDBusConnection bus);

    QDBusConnection m_bus;
    bool m_quitting = false;
};

} // namespace merrowby
