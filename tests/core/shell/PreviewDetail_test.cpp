// The preview of one file as a view: its header and findings, each card at two widths in both
// looks whatever the window's, the previews' shared state, and the event line.

#include "core/shell/PreviewDetail.h"
#include "core/shell/PreviewModel.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using view::ColorScheme;

// Goes through real files: each test gets a fixture of its own, and with it a fresh folder, so
// documents and samples of one test can't reach another.
class PreviewDetailTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Writes the document, then reads it as a model. The name may hold a subfolder, which is
    // created first. The checks are EXPECT because ASSERT can't be used in a function that returns
    // a value.
    std::shared_ptr<PreviewModel> read(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        return PreviewModel::read(path);
    }

    // Removes the folder and its files when the fixture is destroyed.
    QTemporaryDir dir;
};

// The texts drawn inside one card's preview, with the colour scheme each is drawn in.
std::vector<std::pair<QString, ColorScheme>> drawnIn(const view::Inspector& inspector, const QString& id)
{
    // Stays empty when the id isn't found, so the caller's size check fails instead of a null
    // element being read. The scheme is taken from each text's own environment, which shows where
    // in the tree the look changes.
    std::vector<std::pair<QString, ColorScheme>> out;
    const view::Element* preview = inspector.find(id);
    EXPECT_NE(preview, nullptr) << id.toStdString();
    if (!preview)
        return out;
    for (const view::Element* text : view::findAll(*preview, [](const view::Element& e) { return e.as<view::Text>(); }))
        out.emplace_back(text->as<view::Text>()->plain(), text->env->colorScheme);
    return out;
}

// One text comes from the settings and one from the state, and the toggle writes the same key the
// second text reads. That lets one document show both samples and shared state.
const char* water = R"({"schema": "merrowby/v0", "app": "water", "name": "Water", "permissions": [],
    "state": {"done": {"type": "bool", "default": false}},
    "cards": [{"id": "main", "layout": {"column": [
        {"text": "Goal {$settings.goal}"}, {"text": "Done: {$done}"},
        {"field": "Done", "type": "toggle", "bind": "$done"}]}}]})";

TEST_F(PreviewDetailTest, TitlesTheDocumentByItsNameTitleOrFile)
{
    const struct {
        const char* file;
        QByteArray bytes;
        QString title, subtitle;
    } cases[] = {
        {"a.json", R"({"app": "tea", "name": "Tea", "title": "T"})", "Tea", "tea"},
        {"b.json", R"({"app": 5, "name": 5, "title": "Timer"})", "Timer", ""},
        {"c.json", R"({"name": ["x"]})", "c.json", ""},
        {"d.json", "not json", "d.json", ""},
        {"e.json", R"({"title": "Pick one", "card": {"text": "x"}})", "Pick one", "show_ui"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::shared_ptr<PreviewModel> model = read(c.file, c.bytes);
        EXPECT_EQ(PreviewDetail::title(*model), c.title);
        EXPECT_EQ(PreviewDetail::subtitle(*model), c.subtitle);
        const QStringList texts = view::Inspector(PreviewDetail{model}.body()).texts();
        ASSERT_GE(texts.size(), 2);
        EXPECT_EQ(texts[0], c.title);
        // An empty subtitle is still drawn as a text, so index 1 is the subtitle in every case.
        EXPECT_EQ(texts[1], c.subtitle);
    }
}

TEST_F(PreviewDetailTest, ShowsValidOrEachFindingThenTheCardsAndTheEventLine)
{
    {
        // Valid: the block says so.
        const view::Inspector inspector(
            PreviewDetail{read("plain.json", R"({"schema": "merrowby/v0", "app": "plain", "name": "Plain",
                "permissions": [], "cards": [{"id": "main", "layout": {"text": "Hi"}}]})")}
                .body());
        // Only the first four texts: the captions and cards that follow are checked in other
        // tests.
        EXPECT_EQ(inspector.texts().mid(0, 4), QStringList({"Plain", "plain", "Valid", "Card \u201Cmain\u201D"}));
        EXPECT_EQ(inspector.symbols(), QStringList{"checkmark.circle.fill"});
    }
    {
        // Without a "cards" list: the block, then straight to the event line.
        const std::shared_ptr<PreviewModel> model =
            read("none.json", R"({"schema": "merrowby/v0", "app": "none", "name": "None", "permissions": []})");
        // The absent list is itself the one finding, and the expected texts below use it by index.
        ASSERT_EQ(model->validation().errors.size(), 1u);
        const view::Inspector inspector(PreviewDetail{model}.body());
        EXPECT_EQ(inspector.texts(),
                  QStringList({"None", "none", PreviewDetail::findingText(model->validation().errors[0]),
                               PreviewModel::firstEvent}));
    }
    {
        // Invalid: each error as "path · code: message", and its cards still drawn.
        const std::shared_ptr<PreviewModel> model =
            read("broken.json", R"({"schema": "merrowby/v0", "app": "Bad App", "name": "Bad", "permissions": [],
                                   "cards": [{"id": "main", "layout": {"text": "Still here"}}]})");
        ASSERT_FALSE(model->validation().errors.empty());
        const Issue& first = model->validation().errors.front();
        // Path, code and message are taken from the issue itself, so the test fixes the format and
        // not the validator's wording.
        EXPECT_EQ(PreviewDetail::findingText(first), first.path + " · " + first.code + ": " + first.message);
        const view::Inspector inspector(PreviewDetail{model}.body());
        const QStringList texts = inspector.texts();
        EXPECT_FALSE(texts.contains("Valid"));
        EXPECT_EQ(texts.value(2), PreviewDetail::findingText(first));
        // Two widths times two looks: the card is drawn four times despite the errors.
        EXPECT_EQ(texts.count("Still here"), 4);
        EXPECT_EQ(inspector.symbols().count("xmark.octagon.fill"), int(model->validation().errors.size()));
    }
}

// Being valid isn't enough for the "Valid" line: validation is ok here, yet the warnings take its
// place, each with its own symbol.
TEST_F(PreviewDetailTest, AValidDocumentWithWarningsShowsOnlyItsWarnings)
{
    // A toggle bound to a text key is a warning, not an error.
    const std::shared_ptr<PreviewModel> model =
        read("warned.json", R"({"schema": "merrowby/v0", "app": "warned", "name": "Warned", "permissions": [],
                                "state": {"note": {"type": "text"}},
                                "cards": [{"id": "main", "layout": {"field": "Note", "type": "toggle", "bind": "$note"}}]})");
    ASSERT_TRUE(model->validation().ok);
    ASSERT_FALSE(model->validation().warnings.empty());
    const view::Inspector inspector(PreviewDetail{model}.body());
    EXPECT_FALSE(inspector.texts().contains("Valid"));
    EXPECT_TRUE(inspector.texts().contains(PreviewDetail::findingText(model->validation().warnings.front())));
    EXPECT_EQ(inspector.symbols().count("exclamationmark.triangle.fill"), int(model->validation().warnings.size()));
}

TEST_F(PreviewDetailTest, DrawsEveryCardAtTwoWidthsInBothLooksWhateverTheWindows)
{
    // Only the first card has an id. The other two are both headed with "?", so the previews are
    // told apart by their section number and not by the card's id.
    const std::shared_ptr<PreviewModel> model = read("two.json", R"({"app": "two", "cards": [
        {"id": "first", "layout": {"text": "One"}}, {"layout": {"text": "Two"}}, {"layout": {"text": "Three"}}]})");
    for (const ColorScheme window : {ColorScheme::Light, ColorScheme::Dark}) {
        SCOPED_TRACE(window == ColorScheme::Dark ? "dark window" : "light window");
        view::Environment env;
        // Set before the tree is built, since this stands for the window's look that the cards
        // must not follow.
        env.colorScheme = window;
        const view::Inspector inspector(PreviewDetail{model}.body(), env);
        const QStringList texts = inspector.texts();
        // Sections in order, each headed by its card, its captions in the fixed order.
        const QStringList captions{"narrow · light", "narrow · dark", "default · light", "default · dark"};
        // Each search starts just after the last hit, which forces the order: from the first
        // heading come "narrow · light", "One", "narrow · dark", "One" and so on. The headings of
        // later sections are skipped over on the way to the next caption. Twelve captions are
        // found in all.
        int at = texts.indexOf("Card \u201Cfirst\u201D");
        ASSERT_GE(at, 0);
        for (const char* card : {"One", "Two", "Three"})
            for (const QString& caption : captions) {
                at = texts.indexOf(caption, at + 1);
                ASSERT_GE(at, 0) << caption.toStdString();
                EXPECT_EQ(texts.value(at + 1), card);
            }
        // Both cards without an id.
        EXPECT_EQ(texts.count("Card \u201C?\u201D"), 2);
        // The card is drawn in its look; its caption, outside it, in the window's.
        for (int section = 0; section < 3; ++section)
            for (const CardWidth width : {CardWidth::Narrow, CardWidth::Default})
                for (const ColorScheme look : {ColorScheme::Light, ColorScheme::Dark}) {
                    // The caption comes first and the card's one text second. In a dark window the
                    // light preview must give dark, then light.
                    const auto drawn = drawnIn(inspector, PreviewDetail::previewID(section, width, look));
                    ASSERT_EQ(drawn.size(), 2u);
                    EXPECT_EQ(drawn[0].second, window);
                    EXPECT_EQ(drawn[1].second, look);
                }
        // The event line stands outside the cards and keeps the window's look.
        EXPECT_EQ(inspector.find("preview.event")->env->colorScheme, window);
    }
    // Both are resolved against the light scheme: the dark look's background must come out as its
    // dark grey even there, so it can't depend on the window around it.
    EXPECT_EQ(PreviewDetail::cardBackground(ColorScheme::Light).resolve(view::ColorScheme::Light),
              view::Color::white().resolve(view::ColorScheme::Light));
    EXPECT_EQ(PreviewDetail::cardBackground(ColorScheme::Dark).resolve(view::ColorScheme::Light),
              view::Color::rgba(0.17, 0.17, 0.17, 1).resolve(view::ColorScheme::Light));
}

TEST_F(PreviewDetailTest, AFieldInOnePreviewShowsInAllFourAndSamplesReachThemAll)
{
    // The sample has the document's own file name, in a "samples" folder beside it, and is on disk
    // before the document is read. Its goal of 12 fills "{$settings.goal}" in all four previews.
    QDir().mkpath(dir.filePath("samples"));
    QFile sample(dir.filePath("samples/water.json"));
    ASSERT_TRUE(sample.open(QIODevice::WriteOnly));
    sample.write(R"({"settings": {"goal": 12}})");
    sample.close();
    const std::shared_ptr<PreviewModel> model = read("water.json", water);
    view::Inspector inspector(PreviewDetail{model}.body());
    EXPECT_EQ(inspector.texts().count("Goal 12"), 4);
    // No sample sets "done", so the default from the document's state shows.
    EXPECT_EQ(inspector.texts().count("Done: false"), 4);

    // The host draws again when the model tells it; every preview reads the one state.
    int told = 0;
    // The callback refers to told, which is declared first and so outlives the subscription.
    const Subscription watch = model->observe([&] { ++told; });
    // All four previews have a "Done" toggle, and pressing one is enough: it changes the model's
    // single state and tells observers once.
    ASSERT_TRUE(inspector.press("Done"));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(model->state().value("done"), JSONValue(true));
    // The inspector still holds the tree drawn before the press, so a new body has to be handed to
    // it, as a host would do.
    inspector.update(PreviewDetail{model}.body());
    EXPECT_EQ(inspector.texts().count("Done: true"), 4);
    EXPECT_EQ(inspector.texts().count("Done: false"), 0);
}

TEST_F(PreviewDetailTest, TheEventLineFollowsTheLastPress)
{
    // A document with one "card" and no app is drawn like an app with a single card, headed
    // "show_ui".
    const std::shared_ptr<PreviewModel> model =
        read("ask.json", R"({"title": "Go?", "card": {"row": [{"button": "Run", "submit": "run"}]}})");
    view::Inspector inspector(PreviewDetail{model}.body());
    // The complete order of the page: title, subtitle, validation, card heading, four captions
    // each with its button, and the event line last.
    EXPECT_EQ(inspector.texts(), QStringList({"Go?", "show_ui", "Valid", "Card \u201Cshow_ui\u201D", "narrow · light",
                                              "Run", "narrow · dark", "Run", "default · light", "Run", "default · dark",
                                              "Run", PreviewModel::firstEvent}));
    ASSERT_TRUE(inspector.press("Run"));
    inspector.update(PreviewDetail{model}.body());
    // The new line replaces the first one at the end of the page. It gives the button's submit
    // value, "run", not its label "Run", and the values are empty because the card has no fields.
    EXPECT_EQ(inspector.texts().back(), R"(show_ui answer: { "status": "submitted", "button": "run", "values": {} })");
}

} // namespace
} // namespace merrowby
