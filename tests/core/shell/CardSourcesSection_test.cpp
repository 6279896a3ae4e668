// The Settings window's "Card Sources" section: what each saved text's row shows (symbol,
// title, text or problem, count, File Manager, Remove) for a repository, a folder and a text
// that no longer parses; when "Add Merrowby cards" shows; and the add field: a refused text
// kept with the sentence under it, a "~" path saved expanded, Add disabled for blanks while
// Return on them still says why.

#include "core/shell/CardSourcesSection.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Stands in for the user's home folder: a typed "~/Cards" is saved as "/home/ada/Cards", whatever
// machine runs the test.
const QString home = QStringLiteral("/home/ada");

// The id serves as app id and name alike, and description and symbol stay unset. The rows under
// test only count cards, so these values never reach an expectation.
CardSources::Card card(const QString& id)
{
    return CardSources::Card{id,          id, std::nullopt, std::nullopt, QUrl::fromLocalFile("/cards/" + id + ".json"),
                             id + ".json"};
}

// Each test fills saved, cards and problems first, then reads or presses the section through
// ins(). The handlers only write to calls and leave saved alone, so a pressed Remove is seen as a
// recorded call and not as a vanished row.
class CardSourcesSectionTest : public ::testing::Test {
protected:
    CardSourcesSection section()
    {
        CardSourcesSection made;
        made.saved = saved;
        made.cards = cards;
        made.problems = problems;
        made.home = home;
        // Each handler appends a verb and its argument, so one list shows which handler ran, with
        // what, and in which order. Capturing this is sound because the inspector is a member and
        // goes with the fixture.
        made.handlers.add = [this](const CardSources::Source& source) { calls << "add " + source.text(); };
        made.handlers.remove = [this](const QString& text) { calls << "remove " + text; };
        made.handlers.showFolder = [this](const QString& folder) { calls << "show " + folder; };
        made.handlers.chooseFolder = [this] { calls << "choose"; };
        return made;
    }
    view::Inspector& ins()
    {
        // The section is built on the first call and kept, so what was typed survives between
        // steps. Changing saved, cards or problems after that has no effect until inspector is
        // reset.
        if (!inspector)
            inspector.emplace(section().body());
        return *inspector;
    }
    // The pointer leads into the current element tree. Call this again after type(), submit() or
    // pressIn(), since each of them refreshes the inspector.
    const view::TextInput* field()
    {
        const view::Element* at = ins().find(QStringLiteral("sources.field"));
        EXPECT_NE(at, nullptr);
        if (!at)
            return nullptr;
        const auto found = view::findAll(*at, [](const view::Element& e) { return e.kind() == view::Kind::TextInput; });
        return found.empty() ? nullptr : found.front()->as<view::TextInput>();
    }
    void type(const QString& text)
    {
        // The callback is copied out before it runs, so it stays alive even if the edit replaces
        // the element that holds it.
        const auto edit = field()->onEdit;
        edit(text);
        ins().refresh();
    }
    void submit()
    {
        // Goes through the field's own submit callback, as Return does, and so doesn't depend on
        // whether Add is enabled.
        const auto done = field()->onSubmit;
        done();
        ins().refresh();
    }
    QStringList under(const QString& id)
    {
        const view::Element* at = ins().find(id);
        EXPECT_NE(at, nullptr) << qPrintable(id);
        return at ? view::texts(*at) : QStringList();
    }
    // False means that the element is missing, has no button, or that its first button is
    // disabled. In none of these cases does an action run.
    bool pressIn(const QString& id)
    {
        const view::Element* at = ins().find(id);
        if (!at)
            return false;
        const std::vector<view::ButtonInfo> buttons = view::buttons(*at);
        if (buttons.empty() || !buttons.front().enabled)
            return false;
        const auto action = buttons.front().element->as<view::Button>()->action;
        action();
        ins().refresh();
        return true;
    }

    QStringList saved;
    // Keyed by saved text. A missing key means not read yet and shows no count, while a key with
    // an empty list shows "0 cards".
    QHash<QString, std::vector<CardSources::Card>> cards;
    QHash<QString, QString> problems;
    QStringList calls;
    std::optional<view::Inspector> inspector;
};

TEST_F(CardSourcesSectionTest, NothingSavedShowsTheEmptyLineTheFieldAndTheOfficialButton)
{
    const QStringList texts = ins().texts();
    EXPECT_EQ(texts.front(), "Card Sources");
    EXPECT_TRUE(texts.contains(CardSourcesSection::emptyText()));
    EXPECT_EQ(texts.back(), CardSourcesSection::footer());
    EXPECT_EQ(field()->placeholder, "https://github.com/owner/repo or /path/to/cards");
    EXPECT_TRUE(ins().button("Choose Folder…"));
    ASSERT_TRUE(ins().press("Add Merrowby cards"));
    ASSERT_TRUE(pressIn("sources.choose"));
    // Comparing the whole list also rules out extra calls and a wrong order.
    EXPECT_EQ(calls, (QStringList{"add " + CardSources::official(), "choose"}));
}

TEST_F(CardSourcesSectionTest, EachRowShowsItsSourceTextOrProblemAndCount)
{
    const QString repo = QStringLiteral("https://github.com/ada/cards/tree/main/tea");
    const QString folder = QStringLiteral("/home/ada/My Cards");
    const QString empty = QStringLiteral("/home/ada/empty");
    const QString broken = QStringLiteral("gitlab.com/ada/cards");
    const QString unread = QStringLiteral("https://github.com/ada/later");
    saved = {repo, folder, empty, broken, unread};
    // broken and unread are left out on purpose: neither has a key, so neither row may show a
    // count. folder has cards as well as a problem, and its row must show both the sentence and "3
    // cards".
    cards = {{repo, {card("tea")}}, {folder, {card("a"), card("b"), card("c")}}, {empty, {}}};
    problems = {{folder, QStringLiteral("Can't read this folder: No such file or directory")}};

    struct Row {
        QString text;
        QString symbol;
        QStringList texts;
        bool showsFolder;
    };
    const std::vector<Row> rows{
        {repo, "link", {"ada/cards/tea", repo, "1 card"}, false},
        // The problem takes the text's place.
        {folder, "folder", {"My Cards", "Can't read this folder: No such file or directory", "3 cards"}, true},
        {empty, "folder", {"empty", empty, "0 cards"}, true},
        // A text that no longer parses keeps its row: the text as its title, and no File Manager.
        {broken, "folder", {broken, broken}, false},
        // Not read yet: no count.
        {unread, "link", {"ada/later", unread}, false},
    };
    for (const Row& row : rows) {
        const view::Element* at = ins().find("source:" + row.text);
        ASSERT_TRUE(at) << qPrintable(row.text);
        EXPECT_EQ(view::symbols(*at).front(), row.symbol) << qPrintable(row.text);
        QStringList shown = view::texts(*at);
        // The button labels differ from row to row, so they are taken out and only title, text or
        // problem, and count are compared. The File Manager button is checked by its id instead.
        shown.removeAll("Remove");
        shown.removeAll("Show in File Manager");
        EXPECT_EQ(shown, row.texts) << qPrintable(row.text);
        EXPECT_EQ(bool(ins().find("source.show:" + row.text)), row.showsFolder) << qPrintable(row.text);
    }
    EXPECT_FALSE(ins().texts().contains(CardSourcesSection::emptyText()));

    ASSERT_TRUE(pressIn("source.show:" + folder));
    // A text that can't be parsed must still be removable, and the handler gets it exactly as
    // saved.
    ASSERT_TRUE(pressIn("source.remove:" + broken));
    const std::vector<view::ButtonInfo> remove = view::buttons(*ins().find("source.remove:" + repo));
    EXPECT_EQ(remove.front().role, view::ButtonRole::Destructive);
    EXPECT_EQ(calls, (QStringList{"show " + folder, "remove " + broken}));
}

TEST_F(CardSourcesSectionTest, OnlyTheOfficialRepositoryItselfHidesItsButton)
{
    const QString official = CardSources::official();
    struct Case {
        QStringList saved;
        bool offered;
    };
    const std::vector<Case> cases{
        {{}, true},
        {{official}, false},
        {{official.toUpper().replace("HTTPS://GITHUB.COM", "https://github.com")}, false},
        {{official + "/tree/main"}, true},
        {{official + "/tree/HEAD/cards"}, true},
        {{"/home/ada/cards", official}, false},
    };
    for (const Case& each : cases) {
        saved = each.saved;
        // Without this the inspector built for the first case would answer for all the others.
        inspector.reset();
        EXPECT_EQ(bool(ins().button("Add Merrowby cards")), each.offered) << qPrintable(each.saved.join(", "));
    }
}

TEST_F(CardSourcesSectionTest, ARefusedTextStaysTypedWithTheSentenceUnderIt)
{
    // An owner without a repository is no card source, so Return refuses it and nothing reaches
    // the add handler.
    type(QStringLiteral("github.com/ada"));
    submit();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(field()->text, "github.com/ada");
    EXPECT_EQ(
        under(QStringLiteral("sources.problem")),
        QStringList{"Use an absolute folder path, or a link like https://github.com/owner/repo/tree/main/cards."});

    // A path from home is saved expanded; the field empties and the sentence goes.
    type(QStringLiteral("  ~/Cards/  "));
    ASSERT_TRUE(pressIn(QStringLiteral("sources.add")));
    // Three changes happen on the way: the blanks around the text go, "~" becomes home, and the
    // trailing "/" is dropped.
    EXPECT_EQ(calls, QStringList{"add /home/ada/Cards"});
    EXPECT_EQ(field()->text, "");
    EXPECT_FALSE(ins().find(QStringLiteral("sources.problem")));
}

TEST_F(CardSourcesSectionTest, BlanksDisableAddButReturnOnThemStillSaysWhy)
{
    EXPECT_FALSE(pressIn(QStringLiteral("sources.add")));
    type(QStringLiteral(" \t "));
    EXPECT_FALSE(pressIn(QStringLiteral("sources.add")));
    // Typing blanks alone brings up no sentence; it takes the submit below.
    EXPECT_FALSE(ins().find(QStringLiteral("sources.problem")));
    submit();
    EXPECT_TRUE(ins().find(QStringLiteral("sources.problem")));
    EXPECT_TRUE(calls.isEmpty());
    type(QStringLiteral("https://github.com/ada/cards"));
    submit();
    // A valid text typed after a refusal is added by Return too, and it is the only call recorded.
    EXPECT_EQ(calls, QStringList{"add https://github.com/ada/cards"});
}

} // namespace
} // namespace merrowby
