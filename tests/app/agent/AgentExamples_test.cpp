// Every example an agent reads, the guide's JSON blocks and each example of the catalogue, sent
// through validate_app as an agent would send it: a whole document as it stands, and a piece of
// one (a part, a step, a source, some of a document's keys) in a small app, held to what this
// build runs. An example that uses what the build lacks teaches an agent to write an app that
// validate_app then refuses, or one that validates and never acts.

#include "app/agent/MCPTools.h"
#include "core/agent/AgentGuide.h"
#include "core/catalogue/AgentCatalogue.h"
#include "core/catalogue/Catalogue.h"
#include "core/platform/Availability.h"
#include "tests/core/TestJson.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

struct Example {
    QString where;
    JSONValue value;
};

// The guide's JSON blocks, each read as JSON or, when it is a run of members, as the object
// they make.
std::vector<Example> guideExamples()
{
    static const QRegularExpression block(QStringLiteral("```json\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    std::vector<Example> out;
    for (const QRegularExpressionMatch& match : block.globalMatch(AgentGuide::body())) {
        const QByteArray text = match.captured(1).toUtf8();
        std::optional<JSONValue> value = JSONValue::parse(text);
        if (!value)
            value = JSONValue::parse("{" + text + "}");
        EXPECT_TRUE(value) << text.constData();
        if (value)
            out.push_back({QStringLiteral("the guide's block %1").arg(out.size() + 1), *value});
    }
    return out;
}

// Every object under an "example" key of the catalogue, by its path.
std::vector<Example> catalogueExamples()
{
    std::vector<Example> out;
    const std::function<void(const JSONValue&, const QString&)> walk = [&](const JSONValue& value,
                                                                           const QString& path) {
        if (const JSONObject* object = value.objectValue()) {
            for (const JSONObject::Member& member : *object) {
                const QString here = path.isEmpty() ? member.key : path + u'.' + member.key;
                if (member.key == QStringLiteral("example") && member.value.isObject())
                    out.push_back({here, member.value});
                else
                    walk(member.value, here);
            }
        } else if (const JSONArray* array = value.arrayValue()) {
            for (const JSONValue& element : *array)
                walk(element, path);
        }
    };
    walk(AgentCatalogue::document(), QString());
    return out;
}

// A small app holding a piece of a document. The catalogue's kind sections say what their
// examples are; a piece of the guide is some of a document's keys, or a step, a part or a
// source by the keys it has, or else an action's entry keyed by its name.
JSONValue smallApp(const JSONValue& piece, const QString& where)
{
    JSONValue app = json(R"({"schema": "merrowby/v0", "app": "example", "name": "Example", "permissions": [],
        "cards": [{"id": "main", "layout": {"text": "Example"}}]})");
    const JSONObject& members = *piece.objectValue();
    const auto as = [&](const char* section) { return where.startsWith(QString::fromLatin1(section) + u'.'); };
    const auto asStep = [&] {
        return app.merging(JSONObject{{"actions", JSONObject{{"run", JSONObject{{"steps", JSONArray{piece}}}}}}});
    };
    const auto asPart = [&] {
        return app.merging(JSONObject{{"cards", JSONArray{JSONObject{{"id", "main"}, {"layout", piece}}}}});
    };
    const auto asSource = [&] { return app.merging(JSONObject{{"sources", JSONObject{{"example", piece}}}}); };
    if (as("components"))
        return asPart();
    if (as("steps"))
        return asStep();
    if (as("sources"))
        return asSource();
    for (const QString& key : members.keys())
        if (Catalogue::topLevelKeys().contains(key))
            return app.merging(members);
    if (!Catalogue::stepKinds(members).isEmpty())
        return asStep();
    if (!Catalogue::kinds(members).isEmpty())
        return asPart();
    for (const QString& kind : Catalogue::sourceKinds())
        if (members.contains(kind))
            return asSource();
    return app.merging(JSONObject{{"actions", piece}});
}

// The kind an example of the catalogue's kind sections is the example of: its own uses of that
// kind are what the summary already names, and stay its example.
std::optional<QString> ownKind(const QString& where)
{
    static const QRegularExpression kindExample(QStringLiteral("^(components|steps|sources)\\.(.+)\\.example$"));
    const QRegularExpressionMatch match = kindExample.match(where);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(2);
}

std::string encoded(const std::vector<Issue>& issues)
{
    JSONArray list;
    for (const Issue& issue : issues)
        list.push_back(issue.json());
    return JSONValue(std::move(list)).encoded(true).toStdString();
}

} // namespace

TEST(AgentExamples, EveryExampleUsesOnlyWhatThisBuildRuns)
{
    std::vector<Example> examples = guideExamples();
    EXPECT_GE(examples.size(), 10u);
    const size_t guide = examples.size();
    for (Example& example : catalogueExamples())
        examples.push_back(std::move(example));
    EXPECT_GT(examples.size(), guide + Catalogue::partKinds().size());

    int whole = 0;
    for (const Example& example : examples) {
        SCOPED_TRACE(example.where.toStdString() + ": " + example.value.encoded().toStdString());
        if (example.value.member(QStringLiteral("schema"))) {
            // A whole document: valid as it stands.
            ++whole;
            const Validator::ReadAndChecked checked = MCPTools::validate(example.value, {});
            EXPECT_TRUE(checked.result.ok) << encoded(checked.result.errors);
            continue;
        }
        std::vector<Issue> issues = Availability::issues(smallApp(example.value, example.where));
        if (const std::optional<QString> kind = ownKind(example.where))
            std::erase_if(issues, [&](const Issue& issue) { return issue.path.endsWith(u'.' + *kind); });
        EXPECT_TRUE(issues.empty()) << encoded(issues);
    }
    EXPECT_GE(whole, 3);
}

} // namespace merrowby
