// The one table of the agent tools: the tool list, the dispatcher and the not-yet answers follow
// it, and the words written for agents name no tool it lacks, nor a kind the kind tables lack.

#include "app/agent/MCPTools.h"
#include "app/mcp/ClientName.h"
#include "core/agent/AgentGuide.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/catalogue/VocabularyWords.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>

namespace merrowby {

using TestJson::json;

namespace {

MCPTools::ToolAnswer answer(Program& program, const QString& name, const JSONValue& arguments)
{
    return TestLoop::wait(MCPTools::callTool(program, name, arguments, std::make_shared<ClientName>(), CancelToken()));
}

// Words of the shape of a tool's name: a verb that begins a tool's name or a thing that ends
// one, joined by underscores ("get_app", "delete_app"), as the texts name tools.
bool looksLikeATool(const QString& word)
{
    static const auto [verbs, things] = [] {
        QSet<QString> first, last;
        for (const MCPTools::Tool& tool : MCPTools::tools()) {
            const QStringList parts = tool.name.split(u'_');
            first.insert(parts.front());
            last.insert(parts.back());
        }
        return std::pair{first, last};
    }();
    const QStringList parts = word.split(u'_');
    return parts.size() > 1 && (verbs.contains(parts.front()) || things.contains(parts.back()));
}

} // namespace

TEST(ToolTable, TheListTheDispatchAndTheNotYetAnswersFollowIt)
{
    Program program;
    const MCP::ServerSetup setup = MCPTools::makeServer(program, std::make_shared<ClientName>());
    const JSONArray listed = setup.listTools();
    const std::vector<MCPTools::Tool>& table = MCPTools::tools();
    ASSERT_EQ(listed.size(), table.size());
    QSet<QString> seen;
    for (size_t i = 0; i < table.size(); ++i) {
        const MCPTools::Tool& tool = table[i];
        SCOPED_TRACE(tool.name.toStdString());
        EXPECT_FALSE(seen.contains(tool.name)) << "named twice";
        seen.insert(tool.name);
        EXPECT_EQ(listed[i], tool.definition());
        EXPECT_EQ(listed[i]["name"], JSONValue(tool.name));
        // Listed with the words written for it.
        EXPECT_FALSE(tool.description.trimmed().isEmpty()) << "the row has no description";
        EXPECT_EQ(listed[i]["description"], JSONValue(tool.description));
        EXPECT_EQ(MCPTools::toolNames().value(qsizetype(i)), tool.name);
        EXPECT_EQ(MCPTools::findTool(tool.name), &tool);

        // Every row is dispatched, to its handler or, while this build lacks its work, to the
        // not-yet answer.
        const MCPTools::ToolAnswer called = answer(program, tool.name, json(R"({"app_id": "nothing"})"));
        const JSONValue* errors = called.result.member("errors");
        const JSONValue firstError = errors && errors->arrayValue() && !errors->arrayValue()->empty()
                                         ? errors->arrayValue()->front()
                                         : JSONValue();
        EXPECT_NE(firstError["code"], JSONValue("unknown_tool"));
        if (tool.inThisBuild())
            EXPECT_NE(called.result, MCPTools::notYetAnswer(tool.name).result);
        else
            EXPECT_EQ(called.result, MCPTools::notYetAnswer(tool.name).result);
    }
    EXPECT_EQ(MCPTools::findTool("Get_app"), nullptr);
    EXPECT_EQ(MCPTools::findTool(""), nullptr);
}

TEST(ToolTable, TheWordsForAgentsNameOnlyItsTools)
{
    // What agents read that was written by hand, each under the name a failure shows.
    std::vector<std::pair<QString, QString>> texts{
        {QStringLiteral("the guide"), AgentGuide::text()},
        {QStringLiteral("the server's instructions"), MCPTools::instructions()},
        {QStringLiteral("the not-yet answer"), QString::fromUtf8(MCPTools::notYetAnswer("x").result.encoded(false))},
    };
    for (const MCPTools::Tool& tool : MCPTools::tools())
        texts.emplace_back(tool.name, QString::fromUtf8(tool.definition().encoded(false)));

    // Words of that shape that are no tool of this program.
    const QSet<QString> notTools{
        QStringLiteral("from_app"),     QStringLiteral("from_apps"),     // what an inbox event tells
        QStringLiteral("private_apps"),                                  // a document's key
        QStringLiteral("unknown_app"),                                   // a refusal's code
        QStringLiteral("set_minutes"),  QStringLiteral("update_status"), // actions of the guide's examples
    };
    static const QRegularExpression snakeCase(QStringLiteral("\\b[a-z][a-z0-9]*(?:_[a-z0-9]+)+\\b"));
    for (const auto& [where, text] : texts) {
        SCOPED_TRACE(where.toStdString());
        for (QRegularExpressionMatchIterator words = snakeCase.globalMatch(text); words.hasNext();) {
            const QString word = words.next().captured();
            if (!looksLikeATool(word) || notTools.contains(word))
                continue;
            EXPECT_TRUE(MCPTools::findTool(word)) << word.toStdString() << " is no tool of the table";
        }
    }
}

TEST(ToolTable, TheServersWordsNameNoKindTheKindTablesLack)
{
    // The instructions and every text of the tool list, written by hand: their dotted words are
    // names of the vocabulary and the words they call a step, part or source are kinds. Quoted
    // values are what a tool takes ("site.ms", "scripts/ports.sh"), not names.
    std::vector<std::pair<QString, QString>> texts{
        {QStringLiteral("the server's instructions"), MCPTools::instructions()}};
    const std::function<void(const QString&, const JSONValue&)> collect = [&](const QString& where,
                                                                              const JSONValue& value) {
        if (const std::optional<QString> text = value.stringValue())
            texts.emplace_back(where, *text);
        else if (const JSONArray* elements = value.arrayValue())
            for (const JSONValue& element : *elements)
                collect(where, element);
        else if (const JSONObject* members = value.objectValue())
            for (const JSONObject::Member& member : *members)
                collect(where + u'.' + member.key, member.value);
    };
    for (const MCPTools::Tool& tool : MCPTools::tools())
        collect(tool.name, tool.definition());

    static const QRegularExpression quoted(QStringLiteral("\"[^\"\\n]*\""));
    int dotted = 0;
    for (const auto& [where, text] : texts) {
        SCOPED_TRACE(where.toStdString());
        const QString prose = QString(text).remove(quoted);
        for (const QString& word : VocabularyWords::dottedWords(prose)) {
            ++dotted;
            EXPECT_TRUE(VocabularyWords::knownDotted(word)) << word.toStdString() << " is no name of the vocabulary";
        }
        for (const QString& strange : VocabularyWords::strangeKindWords(prose))
            ADD_FAILURE() << strange.toStdString() << " is no kind of the tables";
    }
    EXPECT_GT(dotted, 5);
}

} // namespace merrowby
