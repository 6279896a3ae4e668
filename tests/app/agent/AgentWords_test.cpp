// What the running program tells agents speaks of this computer, never of another system or its
// services: the server's instructions, every text of tools/list, get_guide and get_catalog (its
// summary and the whole catalogue), answered by the server setup the endpoint serves. The words
// and the phrases allowed to hold them are those the source tree is held to
// (tests/structure/SystemWords.h), matched whole and with their case, so document values such as
// "macos" and the menubar view don't count.

#include "app/agent/MCPTools.h"
#include "app/mcp/ClientName.h"
#include "tests/core/async/TestLoop.h"
#include "tests/structure/SystemWords.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>

namespace merrowby {

namespace {

const QRegularExpression otherSystemWords(QString::fromUtf8(SystemWords::pattern));

// Every key and every text in a JSON value, each with where it stands.
void texts(const JSONValue& value, const QString& at, std::vector<std::pair<QString, QString>>& found)
{
    if (const std::optional<QString> text = value.stringValue()) {
        found.emplace_back(at, *text);
    } else if (const JSONArray* elements = value.arrayValue()) {
        for (size_t i = 0; i < elements->size(); ++i)
            texts((*elements)[i], at + QStringLiteral("[%1]").arg(i), found);
    } else if (const JSONObject* members = value.objectValue()) {
        for (const JSONObject::Member& member : *members) {
            found.emplace_back(at + QStringLiteral(" (a key)"), member.key);
            texts(member.value, at + u'.' + member.key, found);
        }
    }
}

// Where a text names another system outside the allowed phrases, with the words around it.
void expectNoOtherSystem(const QString& at, const QString& shown)
{
    QString text = shown;
    for (const SystemWords::Allowance& allowance : SystemWords::allowances) {
        const QString phrase = QString::fromUtf8(allowance.phrase);
        text.replace(phrase, QString(phrase.size(), u' '));
    }
    const QRegularExpressionMatch word = otherSystemWords.match(text);
    EXPECT_FALSE(word.hasMatch()) << at.toStdString() << ": …"
                                  << shown.mid(std::max<qsizetype>(0, word.capturedStart() - 50), 100).toStdString()
                                  << "…\n  " << SystemWords::insteadSay;
}

} // namespace

TEST(AgentWords, WhatAgentsReadNamesThisComputer)
{
    Program program;
    auto client = std::make_shared<ClientName>();
    client->setInfo(JSONObject{{"name", "claude-code"}, {"version", "2.0"}});
    const MCP::ServerSetup server = MCPTools::makeServer(program, client);
    const auto call = [&](const QString& tool, const JSONValue& arguments) {
        const MCP::ToolResult result = TestLoop::wait(server.callTool(tool, arguments, CancelToken()));
        EXPECT_FALSE(result.isError) << tool.toStdString() << ": " << result.text.toStdString();
        return result.text;
    };

    std::vector<std::pair<QString, QString>> found{{QStringLiteral("initialize: instructions"), server.instructions}};
    texts(JSONValue(server.listTools()), QStringLiteral("tools/list"), found);
    const QString guide = call(QStringLiteral("get_guide"), JSONValue(JSONObject()));
    found.emplace_back(QStringLiteral("get_guide"), guide);
    for (const JSONValue& arguments : {JSONValue(JSONObject()), JSONValue{{"full", true}}}) {
        const std::optional<JSONValue> catalogue =
            JSONValue::parse(call(QStringLiteral("get_catalog"), arguments).toUtf8());
        ASSERT_TRUE(catalogue) << "get_catalog didn't answer JSON";
        texts(*catalogue, QStringLiteral("get_catalog ") + arguments.encoded(), found);
    }

    // The texts are really there: the guide and the whole catalogue, and the role's own words.
    EXPECT_GT(guide.size(), 20000);
    EXPECT_GT(found.size(), 5000u);
    for (const auto& [at, text] : found)
        expectNoOtherSystem(at, text);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const auto& one) {
        return one.second == QStringLiteral("Desktop") && one.first.contains(QStringLiteral("platforms.macos"));
    }));
}

} // namespace merrowby
