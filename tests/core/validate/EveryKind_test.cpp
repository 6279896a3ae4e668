// One whole app written from the agent catalogue alone, using every part kind and every step
// kind, with parts at several depths and steps inside `if` and `each`: what an agent writes by
// the catalogue's words must pass the validator clean. A kind added to the catalogue without a
// use here fails the coverage test, so the document grows with the vocabulary.

#include "core/catalogue/AgentCatalogue.h"
#include "core/catalogue/Catalogue.h"
#include "core/validate/Validator.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

QByteArray fixture()
{
    QFile file(QStringLiteral(MERROWBY_SOURCE_DIR "/tests/core/validate/fixtures/every-kind.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return file.readAll();
}

// The files the app carries besides its document.
QMap<QString, QByteArray> appFiles()
{
    return {{QStringLiteral("assets/logo.png"), QByteArray("\x89PNG\r\n\x1a\n", 8)}};
}

JSONValue parsed(const char* json)
{
    const std::optional<JSONValue> value = JSONValue::parse(QByteArray(json));
    EXPECT_TRUE(value) << json;
    return value.value_or(JSONValue());
}

std::string findings(const ValidationResult& result)
{
    return result.json().encoded(true).toStdString();
}

// The array a member holds; none when the member is missing or holds something else.
const JSONArray* arrayAt(const JSONValue& value, const QString& key)
{
    const JSONValue* member = value.member(key);
    return member ? member->arrayValue() : nullptr;
}

// Every part kind of a part tree (a part or a list of parts): the kinds a part carries, then its
// containers' children, section children, tabs, row template, popover and leading and trailing
// parts.
void partKinds(const JSONValue& part, QSet<QString>& found)
{
    if (const JSONArray* parts = part.arrayValue()) {
        for (const JSONValue& each : *parts)
            partKinds(each, found);
        return;
    }
    const JSONObject* object = part.objectValue();
    if (!object)
        return;
    for (const QString& kind : Catalogue::kinds(*object))
        found.insert(kind);
    for (const QString& key : Catalogue::containers() + QStringList{QStringLiteral("children")})
        if (const JSONArray* children = arrayAt(part, key))
            for (const JSONValue& child : *children)
                partKinds(child, found);
    for (const JSONValue& child : Catalogue::tabChildren(*object))
        partKinds(child, found);
    for (const char* key : {"item", "popover", "leading", "trailing"})
        if (const JSONValue* child = part.member(QString::fromUtf8(key)))
            partKinds(*child, found);
}

// Every step kind of a list of steps, with the steps of `if` and `each` inside.
void stepKinds(const JSONValue& steps, QSet<QString>& found)
{
    const JSONArray* list = steps.arrayValue();
    if (!list)
        return;
    for (const JSONValue& step : *list) {
        if (const std::optional<QString> kind = Catalogue::stepKind(step))
            found.insert(*kind);
        for (const char* key : {"then", "else", "do"})
            if (const JSONValue* inner = step.member(QString::fromUtf8(key)))
                stepKinds(*inner, found);
    }
}

QStringList missing(const QStringList& all, const QSet<QString>& found)
{
    QStringList out;
    for (const QString& kind : all)
        if (!found.contains(kind))
            out << kind;
    return out;
}

} // namespace

TEST(EveryKind, TheWholeAppValidatesClean)
{
    const ValidationResult result = Validator::check(fixture(), appFiles());
    EXPECT_TRUE(result.ok) << findings(result);
    EXPECT_TRUE(result.errors.empty()) << findings(result);
    EXPECT_TRUE(result.warnings.empty()) << findings(result);
}

TEST(EveryKind, TheAppUsesEveryPartAndStepKind)
{
    const std::optional<JSONValue> document = JSONValue::parse(fixture());
    ASSERT_TRUE(document);

    QSet<QString> parts;
    if (const JSONArray* cards = arrayAt(*document, QStringLiteral("cards")))
        for (const JSONValue& card : *cards)
            if (const JSONValue* layout = card.member(QStringLiteral("layout")))
                partKinds(*layout, parts);
    EXPECT_EQ(missing(Catalogue::partKinds(), parts).join(u' ').toStdString(), "")
        << "a new part kind gets a use in tests/core/validate/fixtures/every-kind.json";

    QSet<QString> steps;
    const JSONValue* actionsMember = document->member(QStringLiteral("actions"));
    if (const JSONObject* actions = actionsMember ? actionsMember->objectValue() : nullptr)
        for (const JSONObject::Member& action : *actions)
            if (const JSONValue* list = action.value.member(QStringLiteral("steps")))
                stepKinds(*list, steps);
    EXPECT_EQ(missing(Catalogue::stepOrder(), steps).join(u' ').toStdString(), "")
        << "a new step kind gets a use in tests/core/validate/fixtures/every-kind.json";

    // The catalogue an agent reads offers exactly these kinds.
    EXPECT_EQ(AgentCatalogue::document()["components"].objectValue()->keys(), Catalogue::partKinds());
    EXPECT_EQ(AgentCatalogue::document()["steps"].objectValue()->keys(), Catalogue::stepOrder());
}

// Every example the catalogue gives for a part, a step or a source, alone in a small app, draws
// no error but references to names the example takes as declared: state keys and roots, bound
// keys, sources, settings and folders, actions and jobs, cards, canvases, scripts, inboxes,
// assets, args, the permissions those need, and the send a devices source picks for.
TEST(EveryKind, EachCatalogueExampleValidatesInASmallApp)
{
    static const QSet<QString> references{
        QStringLiteral("unknown_state"),  QStringLiteral("unknown_source"),     QStringLiteral("unknown_setting"),
        QStringLiteral("unknown_action"), QStringLiteral("unknown_card"),       QStringLiteral("unknown_canvas"),
        QStringLiteral("unknown_script"), QStringLiteral("unknown_inbox"),      QStringLiteral("missing_asset"),
        QStringLiteral("unknown_arg"),    QStringLiteral("missing_permission"), QStringLiteral("unknown_root"),
        QStringLiteral("invalid_bind"),   QStringLiteral("invalid_folder"),     QStringLiteral("not_a_job"),
        QStringLiteral("needs_send")};
    const auto expectOnlyReferences = [&](const JSONValue& app, const QString& what) {
        SCOPED_TRACE(what.toStdString());
        const ValidationResult result = Validator::check(app, {});
        for (const Issue& issue : result.errors)
            EXPECT_TRUE(references.contains(issue.code)) << issue.json().encoded().constData();
    };
    const JSONValue runButton = parsed(R"({"button": "Run", "on": "run"})");
    const auto app = [&](const JSONValue& part, const JSONValue& step) {
        JSONValue document = parsed(R"({"schema": "merrowby/v0", "app": "example", "name": "Example",
            "permissions": [], "cards": [{"id": "main", "layout": {"column": []}}],
            "actions": {"run": {"steps": []}}})");
        return document.merging(JSONObject{
            {QStringLiteral("cards"),
             JSONArray{JSONValue(
                 JSONObject{{QStringLiteral("id"), JSONValue(QStringLiteral("main"))},
                            {QStringLiteral("layout"),
                             JSONValue(JSONObject{{QStringLiteral("column"), JSONArray{part, runButton}}})}})}},
            {QStringLiteral("actions"),
             JSONValue(JSONObject{
                 {QStringLiteral("run"), JSONValue(JSONObject{{QStringLiteral("steps"), JSONArray{step}}})}})}});
    };
    const JSONValue noStep = parsed(R"({"toast": "Done"})");
    const JSONValue noPart = parsed(R"({"text": "Example"})");

    for (const JSONObject::Member& entry : *AgentCatalogue::document()["components"].objectValue()) {
        const JSONValue example = entry.value["example"];
        // A part of a row template (it reads $item and holds no list of its own) is drawn in a list.
        const bool perItem = example.encoded().contains("$item") && !example.member(QStringLiteral("item"))
                             && !example.member(QStringLiteral("thumb")) && !example.member(QStringLiteral("columns"))
                             && !example.member(QStringLiteral("steps"))
                             && !example.member(QStringLiteral("checklist"));
        const JSONValue part = perItem
                                   ? JSONValue(JSONObject{{QStringLiteral("list"), JSONValue(QStringLiteral("$rows"))},
                                                          {QStringLiteral("item"), example}})
                                   : example;
        expectOnlyReferences(app(part, noStep), QStringLiteral("part ") + entry.key);
    }
    for (const JSONObject::Member& entry : *AgentCatalogue::document()["steps"].objectValue()) {
        const JSONValue example = entry.value["example"];
        // A step that reads $item runs inside an `each`.
        const bool perItem = example.encoded().contains("$item") && !example.member(QStringLiteral("each"));
        const JSONValue step = perItem
                                   ? JSONValue(JSONObject{{QStringLiteral("each"), JSONValue(QStringLiteral("$rows"))},
                                                          {QStringLiteral("do"), JSONArray{example}}})
                                   : example;
        expectOnlyReferences(app(noPart, step), QStringLiteral("step ") + entry.key);
    }
    for (const JSONObject::Member& entry : *AgentCatalogue::document()["sources"].objectValue()) {
        const JSONObject sources{{QStringLiteral("example"), entry.value["example"]}};
        expectOnlyReferences(app(noPart, noStep).merging(JSONObject{{QStringLiteral("sources"), JSONValue(sources)}}),
                             QStringLiteral("source ") + entry.key);
    }
}

} // namespace merrowby
