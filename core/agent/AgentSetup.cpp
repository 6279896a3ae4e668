/*
 * Turns an agent client and the bridge's path into the fixed labels and the registration text
 * shown for it. text() decides the form: the command-line clients get a command whose path goes
 * through shellQuoted(), the others get the JSON of config(). cursorLink() packs its own smaller
 * object, the inner {"command": ...} without the server name, because the name travels as a
 * separate query item. Nothing is stored between calls apart from a constant character set.
 */
#include "core/agent/AgentSetup.h"

#include "core/json/JSONValue.h"

#include <QUrlQuery>

namespace merrowby::AgentSetup {

QString rawValue(Agent agent)
{
    switch (agent) {
    case Agent::ClaudeCode:
        return QStringLiteral("claudeCode");
    case Agent::Codex:
        return QStringLiteral("codex");
    case Agent::Cursor:
        return QStringLiteral("cursor");
    case Agent::Other:
        break;
    }
    return QStringLiteral("other");
}

// Searches allAgents and compares raw values, so a client has to be in that array as well as in
// the switch of rawValue() to be found. The comparison is exact: "codex" gives Codex, while
// "Codex" gives none.
std::optional<Agent> agent(const QString& raw)
{
    for (Agent each : allAgents)
        if (rawValue(each) == raw)
            return each;
    return std::nullopt;
}

QString title(Agent agent)
{
    switch (agent) {
    case Agent::ClaudeCode:
        return QStringLiteral("Claude Code");
    case Agent::Codex:
        return QStringLiteral("Codex");
    case Agent::Cursor:
        return QStringLiteral("Cursor");
    case Agent::Other:
        break;
    }
    return QStringLiteral("Other");
}

QString hint(Agent agent)
{
    switch (agent) {
    case Agent::ClaudeCode:
        return QStringLiteral("Run this in a terminal, then start a new Claude Code session.");
    case Agent::Codex:
        return QStringLiteral("Run this in a terminal, then start a new Codex session.");
    case Agent::Cursor:
        return QStringLiteral("Click Add to Cursor, or add the merrowby entry to mcpServers in ~/.cursor/mcp.json.");
    case Agent::Other:
        break;
    }
    return QStringLiteral("For Claude Desktop, Windsurf and other MCP clients: add the merrowby entry to mcpServers "
                          "in its config.");
}

QString text(Agent agent, const QString& bridge)
{
    switch (agent) {
    case Agent::ClaudeCode:
        return QStringLiteral("claude mcp add --scope user merrowby -- ") + shellQuoted(bridge);
    case Agent::Codex:
        return QStringLiteral("codex mcp add merrowby -- ") + shellQuoted(bridge);
    case Agent::Cursor:
    case Agent::Other:
        break;
    }
    return config(bridge);
}

QString shellQuoted(const QString& text)
{
    static const QString safe =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+~@%:,");
    // An empty text has to be quoted or the shell would see no word at all, and a leading "~"
    // would be expanded to a home directory. Further in, as in "/opt/a~b", it stays literal.
    bool plain = !text.isEmpty() && !text.startsWith(QLatin1Char('~'));
    // Judged per scalar: a character outside the set, surrogate halves included, quotes the text.
    for (const QChar c : text)
        if (!plain || !safe.contains(c))
            plain = false;
    if (plain)
        return text;
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString config(const QString& bridge)
{
    const JSONValue snippet{{QStringLiteral("mcpServers"), JSONValue{{serverName, JSONValue{{"command", bridge}}}}}};
    return QString::fromUtf8(snippet.encoded(true));
}

std::optional<QUrl> cursorLink(const QString& bridge)
{
    const QByteArray command = JSONValue{{"command", bridge}}.encoded();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("name"), serverName);
    query.addQueryItem(QStringLiteral("config"), QString::fromLatin1(command.toBase64()));
    QString encoded = query.query(QUrl::FullyEncoded);
    // A "+" of the base64 left bare would read as a space at the other end.
    encoded.replace(QLatin1Char('+'), QStringLiteral("%2B"));
    QUrl link;
    link.setScheme(QStringLiteral("cursor"));
    link.setHost(cursorLinkHost);
    link.setPath(QStringLiteral("/mcp/install"));
    // The query is already percent-encoded here, so it is set in strict mode. Text the URL class
    // refuses leaves the link invalid, which the check below turns into none.
    link.setQuery(encoded, QUrl::StrictMode);
    if (!link.isValid())
        return std::nullopt;
    return link;
}

} // namespace merrowby::AgentSetup
