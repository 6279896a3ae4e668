#pragma once

// The welcome window's model: where the starter documents come from (the starter repository's
// fresh copies when they may replace the built-in ones, else the copies built into the program),
// which starters are offered and ticked, the add run that installs the ticked ones one after
// another through the program's install flow (each on the approval sheet), the failures with
// their reasons, and the agent-setup section's chosen agent and "Copied" feedback.
//
// What it reads and does outside itself comes in `Services`, so tests hand it fakes and the
// window hands it the card source list, the install flow and the clipboard. Setters tell the
// observers only when a value changes. Main thread only; it outlives nothing it starts: a load
// or add whose model is gone ends at its next step.
//
// Fresh copies replace the built-in ones only when Starters::choose takes them, else the window
// shows the reason. Loads are numbered, so only the newest one's answer counts. Each starter is
// installed on behalf of its source; a refusal becomes a failure line and a "starter.failed"
// record. "Copied" is timed on the boot clock.
//
//   WelcomeModel model(store, services);
//   model.load();                  // returns at once; observers hear when the offer is in
//   co_await model.add();          // every ticked starter offered, one at a time

#include "core/agent/AgentSetup.h"
#include "core/agent/Starters.h"
#include "core/base/Observers.h"
#include "core/base/Result.h"
#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class StoreFiles;

class WelcomeModel {
public:
    // Where the offered documents came from, or that they are loading.
    struct Origin {
        enum class Kind { GitHub, Bundled, Loading };
        Kind kind = Kind::Loading;
        QString sha;    // GitHub: the commit read
        QString why;    // Bundled: the short reason the window shows
        QString detail; // Bundled: the longer text of its tooltip

        static Origin github(QString sha) { return {Kind::GitHub, std::move(sha), {}, {}}; }
        static Origin bundled(QString why, QString detail)
        {
            return {Kind::Bundled, {}, std::move(why), std::move(detail)};
        }
        static Origin loading() { return {}; }
        friend bool operator==(const Origin&, const Origin&) = default;
    };

    // One offered starter, identified by its starter's id.
    struct Item {
        Starters::Starter starter;
        JSONValue app;
        bool fromGitHub = false;
    };

    struct Failure {
        QString name;
        QString why;
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    // What the starter repository answered: its head commit (none when it wasn't read) and the
    // bytes of each starter file it could read, by starter id.
    struct StarterFiles {
        std::optional<QString> sha;
        QMap<QString, QByteArray> files;
    };

    // Who asks on the approval sheet for a starter: the fixed id and the label shown as its source.
    struct Requester {
        QString id;
        QString display;
    };

    struct Services {
        // The folder of the built-in copies, one "<id>.json" per starter.
        QString builtInFolder;
        // A sandbox or test run: nothing is read from GitHub.
        bool sandboxed = false;
        // Reads the starter repository's files for the ids, in order; fails with the sentence that
        // says why. None: GitHub can't be reached from here.
        std::function<QCoro::Task<Result<StarterFiles>>(QStringList ids)> starterFiles;
        // The program's install flow, as create_app runs it, asking on the approval sheet for the
        // requester and waiting for the answer; answers the tool's answer object.
        std::function<QCoro::Task<JSONValue>(JSONValue arguments, Requester requester)> install;
        // Whether an install of this app id is under way (an agent's sheet is open for it).
        std::function<bool(const QString& id)> installing;
        // Puts the text on the clipboard as plain text.
        std::function<void(const QString& text)> copy;
        // Runs `fired` once after `seconds` of boot time, unless the handle is dropped first.
        // None: a BootClock timer.
        std::function<std::shared_ptr<void>(double seconds, std::function<void()> fired)> after;
        // None: the system clock.
        std::function<QDateTime()> now;
    };

    // How long "Copied" shows after a copy.
    static constexpr double copiedSeconds = 2;

    // Ticks the starters picked at first; loads nothing yet.
    WelcomeModel(const StoreFiles& store, Services services);
    ~WelcomeModel();
    WelcomeModel(const WelcomeModel&) = delete;
    WelcomeModel& operator=(const WelcomeModel&) = delete;

    const QSet<QString>& picked() const { return m_picked; }
    bool adding() const { return m_adding; }
    const QStringList& added() const { return m_added; }
    const QStringList& addedIDs() const { return m_addedIDs; }
    const std::vector<Failure>& failed() const { return m_failed; }
    const Origin& origin() const { return m_origin; }
    const QMap<QString, Starters::Chosen>& chosen() const { return m_chosen; }
    const QMap<QString, JSONValue>& documents() const { return m_documents; }
    int loadNumber() const { return m_loadNumber; }
    AgentSetup::Agent agent() const { return m_agent; }
    const std::optional<QString>& copied() const { return m_copied; }

    // The tiles and the agent picker write these.
    void setPicked(const QSet<QString>& picked);
    void toggle(const QString& id);
    void setAgent(AgentSetup::Agent agent);

    // Starts a load of the starter documents when one is needed (none while adding, nor when the
    // offer is already wholly GitHub's); returns at once.
    void load();
    // The starters offered now, in offer order: none while loading; those not installed (the
    // store is read each time) that have a chosen document.
    std::vector<Item> items() const;
    // Of the offered starters given, the ticked ones, in their order.
    std::vector<Item> ticked(std::vector<Item> offered) const;
    // How many of the offered starters are ticked.
    int pickedCount() const;
    // Installs every offered starter that is ticked, one at a time, and ends when all were tried.
    QCoro::Task<void> add();
    // Puts the text on the clipboard and shows "Copied" under `key` for two seconds.
    void copy(const QString& text, const QString& key);

    // The requester label of a starter: the repository at the commit for a copy from GitHub,
    // else the built-in copies.
    static QString sourceLabel(bool fromGitHub, const std::optional<QString>& sha);
    // The reason of an install answer that isn't "installed".
    static QString failureReason(const JSONValue& answer);
    // The document's "name" when it is a text, else the id.
    static QString displayName(const JSONValue& document, const QString& id);
    // The first seven characters of a commit.
    static QString shortSha(const QString& sha) { return sha.left(7); }

    Subscription observe(std::function<void()> changed) { return m_observers.add(std::move(changed)); }

private:
    struct Life {};
    static QCoro::Task<void> runLoad(std::weak_ptr<Life> life, WelcomeModel* self, int number);
    QMap<QString, QByteArray> readBuiltIn() const;
    void apply(const QMap<QString, QByteArray>& github, const QMap<QString, QByteArray>& builtIn, Origin origin);
    bool current(int number) const { return m_loadNumber == number && !m_adding; }
    QDateTime now() const;
    void changed() { m_observers.notify(); }

    const StoreFiles& m_store;
    Services m_services;
    std::shared_ptr<Life> m_life = std::make_shared<Life>();
    QSet<QString> m_picked;
    bool m_adding = false;
    QStringList m_added;
    QStringList m_addedIDs;
    std::vector<Failure> m_failed;
    Origin m_origin;
    QMap<QString, Starters::Chosen> m_chosen;
    QMap<QString, JSONValue> m_documents;
    int m_loadNumber = 0;
    AgentSetup::Agent m_agent = AgentSetup::Agent::ClaudeCode;
    std::optional<QString> m_copied;
    // The pending clear of each key's "Copied"; a new copy under a key replaces its clear.
    QHash<QString, std::shared_ptr<void>> m_copyClears;
    Observers<> m_observers;
};

} // namespace merrowby
