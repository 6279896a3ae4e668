// The preview of one JSON file: what kind of file it is and how it validates, the state,
// settings and meta its cards read (an app's starting state under its sample file), the cards
// it lists, and its cards' handlers, which only describe what they would do or write into the
// preview's own state. Bad input of every kind reads without failing.

#include "core/cards/CardView.h"
#include "core/catalogue/Catalogue.h"
#include "core/shell/PreviewModel.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"
#include "tests/core/TestJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestJson::json;

QStringList codes(const std::vector<Issue>& issues)
{
    QStringList out;
    for (const Issue& issue : issues)
        out << issue.code;
    return out;
}

QStringList ids(const PreviewModel& model)
{
    QStringList out;
    for (const PreviewModel::Card& card : model.cards())
        out << card.id;
    return out;
}

class PreviewModelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(bytes);
        return path;
    }

    // The texts the first card shows at the default width.
    static QStringList texts(const std::shared_ptr<PreviewModel>& model, int card = 0)
    {
        const PreviewModel::Card shown = model->cards().at(size_t(card));
        return view::Inspector(
                   CardView(shown.layout, shown.footer, std::nullopt, model->context(CardWidth::Default), {}).body())
            .texts();
    }

    QTemporaryDir dir;
};

// A valid app whose card reads its state and settings and has a button, a link and an action
// named "refresh".
const char* counter = R"({"schema": "merrowby/v0", "app": "counter", "name": "Counter", "permissions": ["open:url"],
    "state": {"count": {"type": "number", "default": 2}, "label": {"type": "text", "default": "Cups"}},
    "settings": {"unit": {"type": "text", "default": "ml"}},
    "actions": {"bump": {"steps": [{"increment": {"count": 1}}]}, "refresh": {"steps": [{"set": {"count": 0}}]}},
    "cards": [{"id": "main", "layout": {"column": [
        {"text": "{$label}: {$count}"}, {"text": "Unit {$settings.unit}"},
        {"button": "Bump", "on": "bump"}, {"button": "Again", "on": "refresh"},
        {"link": "Docs", "url": "https://example.com/a?b=c"}]}}]})";

// An app reading what a sample may set: state the document declares and a key it doesn't, a
// setting, and a source's record in meta.
const char* sampled = R"({"app": "sampled", "state": {"count": {"type": "number", "default": 2}},
    "cards": [{"id": "main", "layout": {"column": [{"text": "Count {$count}"}, {"text": "Extra {$extra}"},
        {"text": "Unit {$settings.unit}"}, {"text": "Synced {$meta.sync.status}"},
        {"button": "Answer", "submit": "ok"}]}}]})";

TEST_F(PreviewModelTest, TellsTheKindOfFileAndValidatesItAsThatKind)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool showUI;
        bool nullDocument;
        QStringList errors;
        QStringList cards;
    } cases[] = {
        {"app.json", counter, false, false, {}, {"main"}},
        // A card and no app: an agent's request, with its one card.
        {"ask.json", R"({"title": "Pick", "card": {"button": "Run", "submit": "run"}})", true, false, {}, {"show_ui"}},
        // Any "app" member, even beside a card, makes an app document.
        {"both.json", R"({"app": 3, "card": {"text": "Hi"}})", false, false, {"wrong_type", "missing_key"}, {}},
        {"neither.json", R"({"title": "x"})", false, false, {"missing_key"}, {}},
        {"list.json", "[1, 2]", false, false, {"wrong_type"}, {}},
        {"not-json.json", "{\"app\": ", false, true, {"invalid_json"}, {}},
        {"empty.json", "", false, true, {"invalid_json"}, {}},
        // Checked as its bytes are: the repeated key is found, the cards still listed.
        {"twice.json",
         R"({"schema": "merrowby/v0", "app": "twice", "name": "T", "permissions": [],
             "cards": [{"id": "main", "layout": {"text": "a", "text": "b"}}]})",
         false,
         false,
         {"duplicate_key"},
         {"main"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<PreviewModel> model = PreviewModel::read(write(c.name, c.bytes));
        EXPECT_EQ(model->isShowUI(), c.showUI);
        EXPECT_EQ(model->document().isNull(), c.nullDocument);
        EXPECT_EQ(model->validation().ok, c.errors.isEmpty());
        for (const QString& code : c.errors)
            EXPECT_TRUE(codes(model->validation().errors).contains(code))
                << codes(model->validation().errors).join(' ').toStdString();
        EXPECT_EQ(ids(*model), c.cards);
        EXPECT_EQ(model->lastEvent(), PreviewModel::firstEvent);
    }
    // A file that can't be read is an app document of no bytes.
    const std::shared_ptr<PreviewModel> missing = PreviewModel::read(dir.filePath("missing.json"));
    EXPECT_FALSE(missing->isShowUI());
    EXPECT_TRUE(missing->document().isNull());
    EXPECT_EQ(codes(missing->validation().errors), QStringList{"invalid_json"});
    EXPECT_TRUE(missing->cards().empty());
}

TEST_F(PreviewModelTest, EveryExampleReadsWithItsFindings)
{
    // Each example with the findings it is there to show; the valid ones show none.
    const QMap<QString, QStringList> expected{
        {"broken-app.json", {"invalid_id", "unknown_component", "unknown_action", "unknown_step"}},
        {"countdown.json", {}},
        {"drop-zones.json", {}},
        {"duplicate-key.json", {"duplicate_key"}},
        {"fields.json", {}},
        {"lists-and-menus.json", {}},
        {"meters-and-time.json", {}},
        {"minimal-app.json", {}},
        {"not-json.json", {"invalid_json"}},
        {"text-and-markdown.json", {}},
        {"water.json", {}},
        // The starter cards the welcome window offers.
        {"currency.json", {}},
        {"device-status.json", {}},
        {"keep-awake.json", {}},
        {"notes.json", {}},
        {"system-monitor.json", {}},
        {"timer.json", {}},
        {"todo.json", {}},
        {"world-clock.json", {}},
    };
    const QDir examples(QStringLiteral(MERROWBY_SOURCE_DIR "/examples"));
    QStringList listed;
    for (const QFileInfo& file : examples.entryInfoList({"*.json"}, QDir::Files, QDir::Name)) {
        listed << file.fileName();
        SCOPED_TRACE(file.fileName().toStdString());
        const std::shared_ptr<PreviewModel> model = PreviewModel::read(file.filePath());
        EXPECT_EQ(codes(model->validation().errors), expected.value(file.fileName()));
        EXPECT_EQ(model->validation().ok, expected.value(file.fileName()).isEmpty());
        EXPECT_TRUE(model->validation().warnings.empty())
            << codes(model->validation().warnings).join(' ').toStdString();
        EXPECT_FALSE(model->isShowUI());
        // The valid ones and the broken ones that are JSON list their cards.
        EXPECT_EQ(model->cards().empty(), file.fileName() == "not-json.json");
    }
    EXPECT_EQ(listed, QStringList(expected.keys()));
}

TEST_F(PreviewModelTest, SeedsAnAppsStateSettingsAndMetaFromItsSample)
{
    const QString path = write("sampled.json", sampled);
    // Before a sample exists: the declared starting values, no settings, no source's record.
    std::shared_ptr<PreviewModel> model = PreviewModel::read(path);
    EXPECT_EQ(model->state(), (JSONObject{{"count", 2}}));
    EXPECT_TRUE(model->settings().isEmpty());
    EXPECT_TRUE(model->meta().isEmpty());
    EXPECT_EQ(texts(model).mid(0, 4), QStringList({"Count 2", "Extra ", "Unit ", "Synced "}));

    write("samples/sampled.json", R"({"state": {"count": 9, "extra": "yes"}, "settings": {"unit": "cl"},
                                      "meta": {"sync": {"status": "ok"}}, "other": 1})");
    model = PreviewModel::read(path);
    // The sample's value wins and a key only the sample has is there too.
    EXPECT_EQ(model->state(), (JSONObject{{"count", 9}, {"extra", "yes"}}));
    EXPECT_EQ(model->settings(), (JSONObject{{"unit", "cl"}}));
    EXPECT_EQ(texts(model).mid(0, 4), QStringList({"Count 9", "Extra yes", "Unit cl", "Synced ok"}));

    // Samples that aren't JSON, or whose members aren't objects, are ignored.
    for (const QByteArray& sample : {QByteArray("not json"), QByteArray(R"({"state": [1], "settings": "x"})"),
                                     QByteArray(R"([{"state": {"count": 5}}])")}) {
        SCOPED_TRACE(sample.toStdString());
        write("samples/sampled.json", sample);
        model = PreviewModel::read(path);
        EXPECT_EQ(model->state(), (JSONObject{{"count", 2}}));
        EXPECT_TRUE(model->settings().isEmpty());
        EXPECT_TRUE(model->meta().isEmpty());
    }
}

TEST_F(PreviewModelTest, ARequestsStateStartsWithAnEmptyAnswer)
{
    const std::shared_ptr<PreviewModel> model = PreviewModel::read(
        write("ask.json", R"({"title": "Name?", "state": {"ui": {"name": "Old"}, "hint": "Your name"},
                        "card": {"column": [{"text": "{$hint}"}, {"text": "[{$ui.name}]"}]}})"));
    EXPECT_EQ(model->state(), (JSONObject{{"ui", JSONObject()}, {"hint", "Your name"}}));
    EXPECT_EQ(texts(model), QStringList({"Your name", "[]"}));
    // A request's state that isn't an object gives just the answer.
    const std::shared_ptr<PreviewModel> plain =
        PreviewModel::read(write("plain.json", R"({"state": 4, "card": {"text": "x"}})"));
    EXPECT_EQ(plain->state(), (JSONObject{{"ui", JSONObject()}}));
}

TEST_F(PreviewModelTest, ListsEachCardWithItsIdLayoutAndFooter)
{
    const std::shared_ptr<PreviewModel> model = PreviewModel::read(write("cards.json", R"({"app": "x", "cards": [
        {"id": "first", "layout": {"text": "A"}, "footer": {"text": "F"}},
        {"layout": {"text": "B"}},
        {"id": 7, "footer": null},
        "not an object"]})"));
    const std::vector<PreviewModel::Card> cards = model->cards();
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(ids(*model), QStringList({"first", "?", "?", "?"}));
    EXPECT_EQ(cards[0].layout, json(R"({"text": "A"})"));
    EXPECT_EQ(cards[0].footer, json(R"({"text": "F"})"));
    EXPECT_FALSE(cards[1].footer);
    EXPECT_TRUE(cards[2].layout.isNull());
    // A footer that is there, even null, is handed on.
    ASSERT_TRUE(cards[2].footer);
    EXPECT_TRUE(cards[2].footer->isNull());
    EXPECT_TRUE(cards[3].layout.isNull());
    EXPECT_FALSE(cards[3].footer);
    // A card with no layout still draws (as nothing) rather than failing.
    EXPECT_NO_THROW(texts(model, 2));
}

TEST_F(PreviewModelTest, ButtonsSubmitsAndLinksOnlySayWhatTheyWouldDo)
{
    const struct {
        const char* document;
        const char* press;
        QString event;
    } presses[] = {
        {counter, "Again", "Action 'refresh' with args {}"},
        {counter, "Bump", "Action 'bump' with args {}"},
        {counter, "Docs", "Open https://example.com/a?b=c"},
        // An app's state has no answer: the values are empty.
        {sampled, "Answer", R"(show_ui answer: { "status": "submitted", "button": "ok", "values": {} })"},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.press);
        const std::shared_ptr<PreviewModel> model = PreviewModel::read(write("pressed.json", p.document));
        int told = 0;
        const Subscription watch = model->observe([&] { ++told; });
        const PreviewModel::Card card = model->cards().front();
        view::Inspector inspector(
            CardView(card.layout, card.footer, std::nullopt, model->context(CardWidth::Narrow), {}).body());
        ASSERT_TRUE(inspector.press(QString::fromUtf8(p.press)));
        EXPECT_EQ(model->lastEvent(), p.event);
        EXPECT_EQ(told, 1);
        // Nothing ran: the count is where it started.
        EXPECT_EQ(model->state().value("count"), JSONValue(2));
    }

    const std::shared_ptr<PreviewModel> model = PreviewModel::read(write("counter.json", counter));
    // Arguments as compact JSON: keys sorted, slashes as they are.
    const CardContext context = model->context(CardWidth::Default);
    context.onAction("save", JSONObject{{"to", "a/b"}, {"at", 3}, {"tags", JSONArray{"x"}}});
    EXPECT_EQ(model->lastEvent(), R"(Action 'save' with args {"at":3,"tags":["x"],"to":"a/b"})");
}

TEST_F(PreviewModelTest, FieldsWriteIntoThePreviewsOwnState)
{
    const std::shared_ptr<PreviewModel> model =
        PreviewModel::read(write("ask.json", R"({"title": "Name?", "state": {"level": 3},
                              "card": {"column": [{"text": "Hello {$ui.name}"}, {"text": "Level {$level}"}]}})"));
    int told = 0;
    const Subscription watch = model->observe([&] { ++told; });
    const CardContext context = model->context(CardWidth::Default);

    const struct {
        const char* key;
        QStringList path;
        JSONValue value;
        const char* after;
    } writes[] = {
        {"ui", {"name"}, "Ada", R"({"name": "Ada"})"},
        {"ui", {"zeta", "deep"}, true, R"({"name": "Ada", "zeta": {"deep": true}})"},
        // A number on the way becomes an object; an empty path replaces the key.
        {"level", {"a", "b"}, 1, R"({"a": {"b": 1}})"},
        {"fresh", {}, "new", R"("new")"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.key);
        context.onWrite(QString::fromUtf8(w.key), w.path, w.value);
        EXPECT_EQ(model->state().value(QString::fromUtf8(w.key)), json(w.after));
    }
    EXPECT_EQ(told, 4);
    // The cards read what was written, through a context made afterwards as through the old one.
    EXPECT_EQ(texts(model).value(0), "Hello Ada");
    // The submit shows the answer as the agent would get it: keys sorted, the button's name as
    // it is.
    context.onSubmit("say \"hi\"");
    EXPECT_EQ(
        model->lastEvent(),
        R"(show_ui answer: { "status": "submitted", "button": "say "hi"", "values": {"name":"Ada","zeta":{"deep":true}} })");
}

TEST_F(PreviewModelTest, AContextOutlivingItsModelDoesNothing)
{
    std::shared_ptr<PreviewModel> model = PreviewModel::read(write("counter.json", counter));
    const CardContext context = model->context(CardWidth::Default);
    model.reset();
    EXPECT_NO_FATAL_FAILURE({
        context.onAction("bump", {});
        context.onSubmit("ok");
        context.onOpenURL(QUrl("https://example.com"));
        context.onWrite("count", {}, JSONValue(1));
    });
}

TEST_F(PreviewModelTest, AHugeFileIsRefusedBySizeWithoutBeingRead)
{
    // Just over the limit, and a file far larger than any document, each told by its size.
    for (const qint64 size : {Catalogue::maxAppBytes + 1, PreviewModel::readLimit * 3}) {
        SCOPED_TRACE(size);
        const QString path = dir.filePath(QStringLiteral("huge-%1.json").arg(size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray start = R"({"app": "huge", "cards": [{"id": "a", "layout": {"text": ")";
        file.write(start);
        ASSERT_TRUE(file.resize(size - 4));
        file.seek(size - 4);
        file.write("\"}}]");
        file.close();
        const std::shared_ptr<PreviewModel> model = PreviewModel::read(path);
        EXPECT_EQ(codes(model->validation().errors), QStringList{"too_large"});
        EXPECT_TRUE(
            model->validation().errors.front().message.startsWith(QStringLiteral("The app is %1 KB").arg(size / 1024)))
            << model->validation().errors.front().message.toStdString();
        EXPECT_TRUE(model->document().isNull());
        EXPECT_TRUE(model->cards().empty());
    }
}

} // namespace
} // namespace merrowby
