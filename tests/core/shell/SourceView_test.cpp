/*
 * Covers the window that shows an app's source files: the sidebar of paths, the content of the
 * chosen file and the Copy and folder commands. A SourceWindow::Model holds the files and the
 * choice and tells its observers about changes; a SourceView is drawn from that model. For
 * content, displayText decides whether the bytes are text and lays out JSON, and highlighted
 * splits a text into coloured runs. Drawn wraps a view in an Inspector and can put a recording
 * copy action in the environment, so tests press Copy without a clipboard.
 */
#include "core/cards/CardEnvironment.h"
#include "core/shell/SourceView.h"
#include "core/view/Inspect.h"
#include "tests/core/pictures/TestPictures.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using SourceWindow::File;
using view::Color;
using view::Element;

// The last field marks a file as changed since approval. run.sh isn't valid UTF-8 and isn't a
// picture, so only its size can be shown: 2 bytes for the escapes plus 7 for the space and
// "binary" make 9.
std::vector<File> sampleFiles()
{
    return {
        {"app.json", R"({"app":"tea","n":1.50})", false}, {"assets/data.json", R"([1, "two"])", true},
        {"assets/notes.txt", "plain words", false},       {"icon.png", TestPictures::png(600, 300), false},
        {"scripts/run.sh", "\xff\xfe binary", true},
    };
}

// The first text under `e` that reads `text`.
const Element* textElement(const Element& e, const QString& text)
{
    const auto found = view::findAll(e, [&](const Element& each) {
        const auto* shown = each.as<view::Text>();
        return shown && shown->plain() == text;
    });
    return found.empty() ? nullptr : found.front();
}

// With copied given, copied texts are appended to that vector, which must outlive this object;
// without it the environment gets no copy action.
struct Drawn {
    explicit Drawn(SourceView view, std::vector<QString>* copied = nullptr) : ins(view.body(), environmentFor(copied))
    {}

    static view::Environment environmentFor(std::vector<QString>* copied)
    {
        view::Environment env;
        if (copied)
            env.custom.insert(CardEnvironment::copyText, CardEnvironment::CopyText([copied](const QString& text, bool) {
                                  copied->push_back(text);
                              }));
        return env;
    }

    std::optional<view::ButtonInfo> button(const QString& label) const { return ins.button(label); }
    // The search is limited to the source.text area, so sidebar labels and a size line aren't
    // mistaken for content. Null when the area is missing or holds no Text.
    const view::Text* shownText() const
    {
        const Element* area = ins.find(QStringLiteral("source.text"));
        if (!area)
            return nullptr;
        const auto found = view::findAll(*area, [](const Element& e) { return e.as<view::Text>() != nullptr; });
        return found.empty() ? nullptr : found.front()->as<view::Text>();
    }

    view::Inspector ins;
};

TEST(SourceViewTest, DisplayTextOfEachKindOfFile)
{
    // nullopt means the bytes aren't text, which differs from the empty text of an empty file.
    // Layout keeps a number's spelling, so 1e3 isn't rewritten as 1000. In bad.json the quotes are
    // fine, but the byte 0xFF can't occur in UTF-8.
    const struct {
        const char* path;
        QByteArray bytes;
        std::optional<QString> text;
    } cases[] = {
        {"app.json", R"({"a":[],"b":1e3})", "{\n  \"a\": [],\n  \"b\": 1e3\n}"},
        {"assets/data.json", "[1,2", "[1,2"},           // not JSON: the text as it is
        {"assets/notes.txt", "{\"a\":1}", "{\"a\":1}"}, // not laid out outside .json
        {"scripts/run.sh", "echo é\n", "echo é\n"},
        {"app.json", "", ""}, // a missing document shows as an empty text
        {"icon.png", "\x89PNG\r\n\x1a\n\xff\xff", std::nullopt},
        {"assets/bad.json", "\"\xff\"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SourceView::displayText(File{c.path, c.bytes, false}), c.text);
    }
}

TEST(SourceViewTest, JSONIsColouredByItsTokensUntilItIsTooLong)
{
    // Runs cover the whole text, spaces included, so joining them gives it back. A string is blue
    // as a key and green as a value, so "k" and "v" differ though both are strings.
    const std::vector<view::TextRun> runs =
        SourceView::highlighted(QStringLiteral("{\"k\": \"v\", \"n\": [1, true]}"), QStringLiteral("assets/data.json"));
    const struct {
        const char* text;
        std::optional<Color> color;
    } expected[] = {
        {"{", Color::secondary()},
        {"\"k\"", Color::hue(view::Hue::Blue)},
        {":", Color::secondary()},
        {" ", std::nullopt},
        {"\"v\"", Color::hue(view::Hue::Green)},
        {",", Color::secondary()},
        {" ", std::nullopt},
        {"\"n\"", Color::hue(view::Hue::Blue)},
        {":", Color::secondary()},
        {" ", std::nullopt},
        {"[", Color::secondary()},
        {"1", Color::hue(view::Hue::Orange)},
        {",", Color::secondary()},
        {" ", std::nullopt},
        {"true", Color::hue(view::Hue::Orange)},
        {"]", Color::secondary()},
        {"}", Color::secondary()},
    };
    // The loop indexes expected by the number of runs, so a longer result would read past the
    // array.
    ASSERT_EQ(runs.size(), std::size(expected));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(runs[i].text, QString::fromUtf8(expected[i].text));
        EXPECT_EQ(runs[i].color, expected[i].color);
    }

    // Other paths, and texts of 200000 bytes of UTF-8 or more, are one plain run.
    const QString almost =
        QStringLiteral("[\"") + QString(SourceView::longestColoured - 5, u'a') + QStringLiteral("\"]");
    const QString wide =
        QStringLiteral("[\"") + QString(SourceView::longestColoured / 2, QChar(0xE9)) + QStringLiteral("\"]");
    // Length is counted in UTF-8 bytes. almost has 2 + 199995 + 2 = 199999, just under the limit,
    // and splits into bracket, string, bracket; one more space reaches 200000. wide holds 100000
    // two-byte characters, so 200004 bytes in only 100004 characters, and a limit counted in
    // characters would let it be coloured.
    const struct {
        QString text;
        const char* path;
        std::size_t runs;
    } plain[] = {
        {QStringLiteral("{\"k\": 1}"), "scripts/run.sh", 1},
        {QStringLiteral("{\"k\": 1}"), "app.json.txt", 1},
        {almost, "app.json", 3},
        {almost + QStringLiteral(" "), "app.json", 1}, // 200000 bytes exactly
        {wide, "app.json", 1},                         // fewer characters, as many bytes
    };
    for (const auto& p : plain) {
        SCOPED_TRACE(testing::Message() << p.path << " " << p.text.size());
        const std::vector<view::TextRun> got = SourceView::highlighted(p.text, QString::fromLatin1(p.path));
        EXPECT_EQ(got.size(), p.runs);
        if (got.size() == 1) {
            EXPECT_EQ(got.front().text, p.text);
            EXPECT_FALSE(got.front().color.has_value());
        }
    }
}

TEST(SourceViewTest, SidebarMarksChangedFilesAndPicksOne)
{
    SourceWindow::Model model;
    int told = 0;
    const Subscription watching = model.observe([&] { ++told; });
    model.setFiles(sampleFiles());
    EXPECT_EQ(told, 1);
    Drawn drawn(SourceView{&model, [] {}});

    QStringList paths;
    for (const view::ButtonInfo& row : drawn.ins.buttons())
        paths << row.label;
    EXPECT_EQ(paths, QStringList({"app.json", "assets/data.json", "assets/notes.txt", "icon.png", "scripts/run.sh",
                                  "Show in File Manager", "Copy"}));
    const Color orange = Color::hue(view::Hue::Orange);
    // An unchanged row has its path as help; a changed one has the notice instead and an orange
    // label.
    const struct {
        const char* path;
        const char* help;
        Color colour;
    } rows[] = {
        {"app.json", "app.json", Color::primary()},
        {"assets/data.json", "Changed since you approved it", orange},
        {"assets/notes.txt", "assets/notes.txt", Color::primary()},
        {"scripts/run.sh", "Changed since you approved it", orange},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const std::optional<view::ButtonInfo> button = drawn.button(QString::fromUtf8(row.path));
        ASSERT_TRUE(button.has_value());
        EXPECT_EQ(button->help, row.help);
        const Element* path = textElement(*button->element, QString::fromUtf8(row.path));
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->env->foreground, row.colour);
    }
    // The document is chosen first: no mark in the bar.
    EXPECT_FALSE(drawn.ins.texts().contains(SourceView::changedText));

    ASSERT_TRUE(drawn.ins.press(QStringLiteral("assets/data.json")));
    EXPECT_EQ(model.selected(), "assets/data.json");
    EXPECT_EQ(told, 2);
    // Drawn afresh from the model, since the first drawing was built before the choice changed.
    Drawn changed(SourceView{&model, [] {}});
    const Element* mark = textElement(changed.ins.root(), SourceView::changedText);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->env->foreground, orange);
    // Choosing the chosen file, or nothing, changes nothing.
    model.setSelected(QStringLiteral("assets/data.json"));
    // A null path isn't a way to clear the choice: it is ignored.
    model.setSelected(QString());
    EXPECT_EQ(told, 2);
    EXPECT_EQ(model.selected(), "assets/data.json");
}

TEST(SourceViewTest, ContentAndCommandsOfTheChosenFile)
{
    SourceWindow::Model model;
    model.setFiles(sampleFiles());
    int shownFolder = 0;
    std::vector<QString> copied;
    // The text column is the laid-out form, which is also what Copy must hand over, not the file's
    // own bytes. The number 1.50 keeps its trailing zero.
    const struct {
        const char* path;
        const char* text; // the text shown, none: a picture or a size
        bool picture;
        const char* size; // the size shown instead of a text
    } cases[] = {
        {"app.json", "{\n  \"app\": \"tea\",\n  \"n\": 1.50\n}", false, nullptr},
        {"assets/data.json", "[\n  1,\n  \"two\"\n]", false, nullptr},
        {"assets/notes.txt", "plain words", false, nullptr},
        {"icon.png", nullptr, true, nullptr},
        {"scripts/run.sh", nullptr, false, "9 bytes"},
        {"assets/gone.json", nullptr, false, nullptr}, // no file has the path: nothing, and no copy
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        model.setSelected(QString::fromLatin1(c.path));
        Drawn drawn(SourceView{&model, [&] { ++shownFolder; }}, &copied);
        const view::Text* text = drawn.shownText();
        EXPECT_EQ(text != nullptr, c.text != nullptr);
        if (text && c.text) {
            EXPECT_EQ(text->plain(), QString::fromUtf8(c.text));
        }
        EXPECT_EQ(drawn.ins.find(QStringLiteral("source.picture")) != nullptr, c.picture);
        if (c.size) {
            EXPECT_TRUE(drawn.ins.texts().contains(QString::fromLatin1(c.size)))
                << drawn.ins.texts().join(" | ").toStdString();
        }
        const std::optional<view::ButtonInfo> copy = drawn.button(SourceView::copyTitle);
        // Copy is drawn even when there is nothing to copy; it is then disabled.
        ASSERT_TRUE(copy.has_value());
        EXPECT_EQ(copy->enabled, c.text != nullptr);
        // Cleared so that a press on the disabled button shows as an empty list rather than the
        // last case's text.
        copied.clear();
        drawn.ins.press(SourceView::copyTitle);
        EXPECT_EQ(copied, c.text ? std::vector<QString>{QString::fromUtf8(c.text)} : std::vector<QString>{});
    }
    // An app without a folder has no "Show in File Manager".
    model.setSelected(QStringLiteral("icon.png"));
    // An empty function as the folder callback is what leaves the button out.
    EXPECT_FALSE(Drawn(SourceView{&model, {}}).button(SourceView::showInFolderTitle).has_value());

    Drawn withFolder(SourceView{&model, [&] { ++shownFolder; }});
    EXPECT_TRUE(withFolder.ins.press(SourceView::showInFolderTitle));
    // The count is 1 even after the loop's views, which had the same callback: pressing Copy there
    // didn't run it.
    EXPECT_EQ(shownFolder, 1);
}

TEST(SourceViewTest, DroppingTheFilesKeepsTheChoice)
{
    SourceWindow::Model model;
    model.setFiles(sampleFiles());
    model.setSelected(QStringLiteral("icon.png"));
    int told = 0;
    const Subscription watching = model.observe([&] { ++told; });
    model.dropFiles();
    EXPECT_TRUE(model.files().empty());
    // Zero capacity means the memory was given back; clearing the vector alone would leave its
    // capacity as it was.
    EXPECT_EQ(model.files().capacity(), 0u);
    EXPECT_EQ(model.selected(), "icon.png");
    // selected keeps the path while selectedFile has nothing to point to, so callers must handle a
    // choice without a file.
    EXPECT_EQ(model.selectedFile(), nullptr);
    EXPECT_EQ(told, 1);
    // A second drop finds no files and tells nobody.
    model.dropFiles();
    EXPECT_EQ(told, 1);
    // Nothing to show, nothing to copy.
    Drawn drawn(SourceView{&model, {}});
    EXPECT_FALSE(drawn.button(SourceView::copyTitle)->enabled);
}

} // namespace
} // namespace merrowby
