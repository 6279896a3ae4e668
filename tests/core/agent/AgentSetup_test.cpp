/*
 * Checks the texts that connect an agent to the bridge program: shell commands, a JSON snippet and
 * an install link. Shell quoting is tested first against fixed strings and then by letting real
 * shells read the words back. The later tests take the same path through text(), config() and
 * cursorLink(), and parse the snippet and the link again to see that the path arrives unchanged.
 */
#include "core/agent/AgentSetup.h"
#include "core/json/JSONValue.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

TEST(AgentSetup, ShellQuotingLeavesOnlySafeWordsAsTheyAre)
{
    // A word with any character outside the plain set is wrapped whole in single quotes, where the
    // shell expands nothing. A single quote can't stand inside those, so it becomes '\'': close,
    // an escaped quote, open again. The empty text needs '' or the word would vanish from the
    // command. Letters outside ASCII are quoted too.
    const std::vector<std::pair<QString, QString>> cases{
        {"/usr/bin/merrowby-mcp", "/usr/bin/merrowby-mcp"},
        {"/opt/a_b.c-d+e~f@g%h:i,j/x", "/opt/a_b.c-d+e~f@g%h:i,j/x"},
        {"/home/ann/My Apps/merrowby-mcp", "'/home/ann/My Apps/merrowby-mcp'"},
        // "~" is safe inside a word only: at the start the shell would expand it.
        {"~/bin/merrowby-mcp", "'~/bin/merrowby-mcp'"},
        {"", "''"},
        {"/it's/here", "'/it'\\''s/here'"},
        {"/a$(rm -rf ~)`x`", "'/a$(rm -rf ~)`x`'"},
        {QString::fromUtf8("/Programme/Bücher"), QString::fromUtf8("'/Programme/Bücher'")},
    };
    for (const auto& [path, quoted] : cases)
        EXPECT_EQ(AgentSetup::shellQuoted(path), quoted) << qPrintable(path);
}

TEST(AgentSetup, AQuotedTextIsOneWordThatRealShellsReadBackUnchanged)
{
    // Chosen to break in different ways when quoted badly: splitting at spaces, tabs and newlines,
    // expansion of "~", "*", "$(" and backquotes, a ";" that ends the command, and quotes of both
    // kinds.
    const QStringList texts{
        "/usr/bin/merrowby-mcp",
        "/home/ann/My Apps/merrowby-mcp",
        "~/bin/merrowby-mcp",
        "",
        "'",
        "/it's/here/''",
        "/a$(touch /tmp/x)`id`;rm -rf ~ && echo *",
        "/tab\there/new\nline\\back\"quote\"",
        "-n",
        QString::fromUtf8("/Programme/Bücher/😀"),
    };
    for (const QString& shell : {QStringLiteral("/bin/dash"), QStringLiteral("/bin/bash")}) {
        // GTEST_SKIP returns from the test at once, so a system without one of these shells
        // reports a skip and not a failure.
        if (!QFileInfo(shell).isExecutable())
            GTEST_SKIP() << qPrintable(shell) << " missing";
        for (const QString& text : texts) {
            // The words after `set --` become $1, $2…: exactly one, holding the text itself.
            QProcess run;
            // QProcess hands the arguments over directly, so the shell under test is the only one
            // that interprets the quoting. It prints the word count and the first word: an
            // unquoted "/a b" would give "2|/a" where "1|/a b" is expected.
            run.start(shell, {QStringLiteral("-c"), QStringLiteral("set -- ") + AgentSetup::shellQuoted(text)
                                                        + QStringLiteral("; printf '%s|%s' \"$#\" \"$1\"")});
            // Also false when the shell couldn't start, and then there is no exit code or output
            // to look at.
            ASSERT_TRUE(run.waitForFinished(60000)) << qPrintable(shell);
            EXPECT_EQ(run.exitCode(), 0) << qPrintable(shell) << " " << qPrintable(text);
            EXPECT_EQ(QString::fromUtf8(run.readAllStandardOutput()), QStringLiteral("1|") + text)
                << qPrintable(shell) << " " << qPrintable(AgentSetup::shellQuoted(text));
        }
    }
}

TEST(AgentSetup, TextsForEachAgent)
{
    const QString plain = QStringLiteral("/usr/bin/merrowby-mcp");
    // The "--" ends the options of the agent's own command, so what follows is taken as the
    // program to run. A path is quoted only when it needs it.
    EXPECT_EQ(AgentSetup::text(AgentSetup::Agent::ClaudeCode, plain),
              "claude mcp add --scope user merrowby -- /usr/bin/merrowby-mcp");
    EXPECT_EQ(AgentSetup::text(AgentSetup::Agent::Codex, plain), "codex mcp add merrowby -- /usr/bin/merrowby-mcp");
    EXPECT_EQ(AgentSetup::text(AgentSetup::Agent::ClaudeCode, "/a b/merrowby-mcp"),
              "claude mcp add --scope user merrowby -- '/a b/merrowby-mcp'");

    // The editors get the snippet: valid JSON, one member per line, keys sorted, slashes as they are.
    for (const AgentSetup::Agent agent : {AgentSetup::Agent::Cursor, AgentSetup::Agent::Other}) {
        const QString snippet = AgentSetup::text(agent, plain);
        EXPECT_EQ(snippet, AgentSetup::config(plain));
        EXPECT_TRUE(snippet.contains(u'\n'));
        // JSON also allows "\/" for a slash; the plain form is expected, so that a person can read
        // and edit the path.
        EXPECT_TRUE(snippet.contains(QStringLiteral("\"/usr/bin/merrowby-mcp\""))) << qPrintable(snippet);
        const std::optional<JSONValue> read = JSONValue::parse(snippet);
        ASSERT_TRUE(read);
        EXPECT_EQ((*read)["mcpServers"]["merrowby"]["command"].stringValue(), plain);
    }
}

TEST(AgentSetup, AgentsByRawValueAndTheirTexts)
{
    QStringList raw;
    for (const AgentSetup::Agent agent : AgentSetup::allAgents) {
        raw << AgentSetup::rawValue(agent);
        // Going to the raw value and back must give the same agent. The collected list also fixes
        // the order of allAgents.
        EXPECT_EQ(AgentSetup::agent(AgentSetup::rawValue(agent)), agent);
    }
    EXPECT_EQ(raw, QStringList({"claudeCode", "codex", "cursor", "other"}));
    // The lookup is exact: other case, a part of a name, the empty text and a trailing space all
    // find nothing.
    for (const char* other : {"ClaudeCode", "claude", "", "other "})
        EXPECT_FALSE(AgentSetup::agent(QString::fromUtf8(other))) << other;
    EXPECT_EQ(AgentSetup::title(AgentSetup::Agent::ClaudeCode), "Claude Code");
    EXPECT_EQ(AgentSetup::hint(AgentSetup::Agent::Codex), "Run this in a terminal, then start a new Codex session.");
}

TEST(AgentSetup, CursorLinkCarriesTheCommandWithoutABarePlus)
{
    // A path whose compact JSON's base64 holds "+" and "/": the link must carry them intact.
    const QString bridge = QStringLiteral("/opt/>>>?/merrowby-mcp");
    const QByteArray command = JSONValue{{"command", bridge}}.encoded();
    // Guards the premise of the test: without a "+" in the base64, the check for a bare one below
    // would pass whatever the link did.
    ASSERT_TRUE(command.toBase64().contains('+')) << command.toBase64().constData();

    const std::optional<QUrl> link = AgentSetup::cursorLink(bridge);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->scheme(), "cursor");
    EXPECT_EQ(link->path(), "/mcp/install");
    // The fully encoded form shows the query as sent. Many readers take a bare "+" in a query for
    // a space, which would damage the base64, so it has to appear percent-encoded.
    const QString query = link->query(QUrl::FullyEncoded);
    EXPECT_FALSE(query.contains(u'+')) << qPrintable(query);
    EXPECT_TRUE(query.startsWith(QStringLiteral("name=merrowby&config="))) << qPrintable(query);
    // Read back as the editor would: the base64 decodes to the command.
    const QString config = QUrlQuery(query).queryItemValue(QStringLiteral("config"), QUrl::FullyDecoded);
    // fromBase64 skips invalid characters by default and doesn't fail, so the decoded bytes are
    // compared in full.
    EXPECT_EQ(QByteArray::fromBase64(config.toLatin1()), command);
}

} // namespace
} // namespace merrowby
