#pragma once

// How an agent client is told where the MCP bridge is: the clients the program knows, the text
// that registers the bridge with each (a command line, or the configuration snippet), a path
// quoted as one word of a POSIX shell line, the snippet itself, the install link of one code
// editor, and the first prompt to try. Constants and pure functions; any thread.
//
//   AgentSetup::text(AgentSetup::Agent::ClaudeCode, "/usr/bin/merrowby-mcp");
//   // "claude mcp add --scope user merrowby -- /usr/bin/merrowby-mcp"

#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace merrowby::AgentSetup {

enum class Agent { ClaudeCode, Codex, Cursor, Other };

inline constexpr std::array<Agent, 4> allAgents{Agent::ClaudeCode, Agent::Codex, Agent::Cursor, Agent::Other};

QString rawValue(Agent agent);
// Exactly the four raw values; none for any other text.
std::optional<Agent> agent(const QString& rawValue);
QString title(Agent agent);
QString hint(Agent agent);

// The name agents register the bridge under.
inline const QString serverName = QStringLiteral("merrowby");
inline const QString firstPrompt =
    QStringLiteral("Make me a Merrowby card that counts down the days to my next holiday.");

// The text to show for the agent, `bridge` being the bridge's absolute path: a command line for
// the two command-line clients, the configuration snippet for the others.
QString text(Agent agent, const QString& bridge);
// The text unchanged when it is a non-empty run of the safe characters (letters, digits and
// "/._-+~@%:,") not starting with "~"; else between single quotes, each quote inside as '\''.
QString shellQuoted(const QString& text);
// {"mcpServers": {"merrowby": {"command": bridge}}}, pretty-printed with sorted keys.
QString config(const QString& bridge);
// cursor://<host>/mcp/install?name=merrowby&config=<base64 of {"command": bridge}>, with every
// "+" of the query written "%2B".
std::optional<QUrl> cursorLink(const QString& bridge);
inline const QString cursorLinkHost = QStringLiteral("anysphere.cursor-deeplink");

} // namespace merrowby::AgentSetup
