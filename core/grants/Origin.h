#pragma once

// Who or what started a run: what every permission check is asked about and what the run's
// records carry as "via" in the activity log. Its text is part of that file's format, so each
// kind keeps the exact text it has always been written as.

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace merrowby {

class Origin {
public:
    enum class Kind {
        User,   // "user": the person's own click, tap or shortcut
        Setup,  // "setup": a test run from the app's setup sheet
        Resume, // "resume": the launch holding a saved keep-awake session again
        Image,  // "image": a picture a card loads from the web
        Agent,  // "mcp:<client>": an agent over MCP, by its client's id
        Source, // "source:<key>": a source of the app, its timer end ("timer") or an alarm ("alarm")
        Inbox,  // "inbox:<name>": an event posted to the inbox on the loopback route
        Listen, // "listen:<port>": an event posted to an inbox's own port
        App,    // "app:<id>": another app's send
        Device, // "device": one of the person's own devices, authenticated as theirs by a seal
        Relay,  // "relay": the relay
        Intent, // "intent": an exposed action run from outside the app, with nobody at its card
    };

    static Origin user() { return Origin(Kind::User, QStringLiteral("user")); }
    static Origin setup() { return Origin(Kind::Setup, QStringLiteral("setup")); }
    static Origin resume() { return Origin(Kind::Resume, QStringLiteral("resume")); }
    static Origin image() { return Origin(Kind::Image, QStringLiteral("image")); }
    static Origin device() { return Origin(Kind::Device, QStringLiteral("device")); }
    static Origin relay() { return Origin(Kind::Relay, QStringLiteral("relay")); }
    static Origin intent() { return Origin(Kind::Intent, QStringLiteral("intent")); }
    static Origin agent(const QString& client) { return Origin(Kind::Agent, QStringLiteral("mcp:") + client); }
    static Origin source(const QString& key) { return Origin(Kind::Source, QStringLiteral("source:") + key); }
    // A timer end and an alarm run as sources of those names, as they always have.
    static Origin timer() { return source(QStringLiteral("timer")); }
    static Origin alarm() { return source(QStringLiteral("alarm")); }
    static Origin inbox(const QString& name) { return Origin(Kind::Inbox, QStringLiteral("inbox:") + name); }
    static Origin listen(int port) { return Origin(Kind::Listen, QStringLiteral("listen:") + QString::number(port)); }
    static Origin app(const QString& id) { return Origin(Kind::App, QStringLiteral("app:") + id); }

    // The origin a text names, exactly as `text` writes it: the words in lower case, a prefix
    // and anything after it for the named kinds, a port from 1 to 65535 in plain decimal
    // digits for "listen:". None for any other text.
    static std::optional<Origin> parse(QStringView text);

    Kind kind() const { return m_kind; }
    // What follows the prefix of a named kind (a source key, an app id, ...); empty otherwise.
    QStringView name() const;
    // The activity log's "via" text.
    const QString& text() const { return m_text; }

    // The text of an origin that may be absent, as the activity log takes it.
    static std::optional<QString> textOf(const std::optional<Origin>& origin)
    {
        return origin ? std::optional<QString>(origin->m_text) : std::nullopt;
    }

    friend bool operator==(const Origin& a, const Origin& b) { return a.m_text == b.m_text; }

private:
    Origin(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text; // kept whole: every record of the run writes it
};

} // namespace merrowby
