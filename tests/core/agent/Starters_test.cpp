/*
 * Checks the rules for the starter apps: which are offered and picked, when one counts as
 * installed, which documents qualify, and whether a fetched copy may stand in for the built-in
 * one. doc() writes small documents as bytes; choose() takes them as they are, while qualifies()
 * gets them through parsed(). Near the end the example files themselves go through Validator,
 * qualifies() and choose(), so a change to an example can fail here as well as a change to a rule.
 */
#include "core/agent/Starters.h"
#include "core/validate/Validator.h"
#include "core/view/Symbols.h"

#include <QFile>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// extra is one or more members without a trailing comma, which is added here: "scripts": {} lands
// between "name" and "cards". The form of arg() with two texts replaces both places in one pass,
// so a "%1" inside extra would stay as it is.
QByteArray doc(const QString& id, const QString& extra = {})
{
    return QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "Starter",%2
        "cards": [{"id": "main", "layout": {"column": [{"text": "hi"}]}}]})")
        .arg(id, extra.isEmpty() ? QString() : QStringLiteral(" ") + extra + QStringLiteral(","))
        .toUtf8();
}

JSONValue parsed(const QByteArray& bytes)
{
    // The bytes must be JSON, since the result is dereferenced without a check.
    return *JSONValue::parse(bytes);
}

TEST(Starters, TheOfferInOrderWithTheFirstFourPicked)
{
    QStringList ids, picked;
    for (const Starters::Starter& starter : Starters::all()) {
        ids << starter.id;
        if (starter.picked)
            picked << starter.id;
    }
    // Both lists are filled in the order of all(), so they fix the order of the offer as well as
    // its content.
    EXPECT_EQ(ids, QStringList({"todo", "world-clock", "timer", "system-monitor", "notes", "keep-awake",
                                "device-status", "currency"}));
    EXPECT_EQ(picked, QStringList({"todo", "world-clock", "timer", "system-monitor"}));
}

TEST(Starters, AnOlderAppCountsAsItsStarter)
{
    // The older id "timers" stands for the starter "timer" in this direction only: asking for
    // "timers" while "timer" is installed gives false.
    EXPECT_TRUE(Starters::isInstalled("timer", {"timers"}));
    EXPECT_TRUE(Starters::isInstalled("timer", {"timer"}));
    EXPECT_FALSE(Starters::isInstalled("notes", {"timers"}));
    EXPECT_FALSE(Starters::isInstalled("timers", {"timer"}));
}

TEST(Starters, OnlyADocumentThatNeedsNothingRiskyQualifies)
{
    EXPECT_TRUE(Starters::qualifies(parsed(doc("todo")), "todo"));
    // Notifying is a permission a starter may ask for, and an empty "settings" object is no
    // obstacle because there is nothing to fill in.
    EXPECT_TRUE(Starters::qualifies(parsed(doc("todo", R"("permissions": ["notify"], "settings": {})")), "todo"));
    // Each row adds one thing to a document that otherwise qualifies, so a refusal can only come
    // from that thing. "scripts" is refused even when empty, unlike "settings".
    const std::vector<std::pair<const char*, QString>> refused{
        {"another id", {}},
        {"a setting", R"("settings": {"city": {"type": "text"}})"},
        {"a command", R"("permissions": ["cli:git"])"},
        {"a script permission", R"("permissions": ["script:tidy"])"},
        {"files", R"("permissions": ["files.read:~/Documents"])"},
        {"sending", R"("permissions": ["send:notes/inbox"])"},
        {"scripts", R"("scripts": {})"},
        {"a sign-in", R"("oauth": {"github": {}})"},
        {"a connection", R"("sources": {"feed": {"fetch": "https://example.com/x", "auth": "work"}})"},
        {"an inbox", R"("sources": {"mail": {"inbox": "mail"}})"},
    };
    for (const auto& [what, extra] : refused) {
        const QString id = QString::fromUtf8(what) == "another id" ? QStringLiteral("notes") : QStringLiteral("todo");
        EXPECT_FALSE(Starters::qualifies(parsed(doc(id, extra)), "todo")) << what;
    }
    // Null and an object without "app" are refused like any other document. The number 7 doesn't
    // match the id "7", since the id has to be a text.
    EXPECT_FALSE(Starters::qualifies(JSONValue(), "todo"));
    EXPECT_FALSE(Starters::qualifies(parsed("{}"), "todo"));
    EXPECT_FALSE(Starters::qualifies(parsed(R"({"app": 7})"), "7"));
}

TEST(Starters, AFetchedCopyOnlyReplacesABuiltInOneAndAsksForNoMore)
{
    // The three documents differ only in their permissions, so these alone decide which copy is
    // chosen.
    const QByteArray builtInNotify = doc("todo", R"("permissions": ["notify"])");
    const QByteArray fetchedMore = doc("todo", R"("permissions": ["notify", "camera"])");
    const QByteArray fetchedNone = doc("todo", R"("permissions": [])");
    // Asks for more than the built-in copy: the built-in one.
    QMap<QString, Starters::Chosen> chosen = Starters::choose({{"todo", fetchedMore}}, {{"todo", builtInNotify}});
    // choose() takes the fetched copies first and the built-in ones second. The flag in Chosen
    // tells whether the fetched bytes won: "camera" isn't among the built-in permissions, so the
    // built-in copy stays and the flag is false.
    EXPECT_EQ(chosen.value("todo"), (Starters::Chosen{builtInNotify, false}));
    // Asks for nothing: the fetched one.
    chosen = Starters::choose({{"todo", fetchedNone}}, {{"todo", builtInNotify}});
    EXPECT_EQ(chosen.value("todo"), (Starters::Chosen{fetchedNone, true}));
    // No built-in copy: no starter, however good the fetched one.
    chosen = Starters::choose({{"notes", doc("notes")}}, {});
    EXPECT_FALSE(chosen.contains("notes"));
    // Not JSON, not valid, or not qualifying: the built-in one.
    for (const QByteArray& bad :
         {QByteArray("{not json"), QByteArray(R"({"app": "todo"})"), doc("todo", R"("permissions": ["cli:rm"])")}) {
        // The three fail at different stages: the first doesn't parse, the second has the right id
        // but lacks the rest of a document, and the third is complete but asks to run a command.
        chosen = Starters::choose({{"todo", bad}}, {{"todo", builtInNotify}});
        EXPECT_EQ(chosen.value("todo"), (Starters::Chosen{builtInNotify, false})) << bad.constData();
    }
    // A built-in copy that doesn't qualify is still used, and lets no fetched copy ask for anything.
    const QByteArray builtInRisky = doc("todo", R"("permissions": ["cli:git"])");
    chosen = Starters::choose({{"todo", doc("todo", R"("permissions": ["notify"])")}}, {{"todo", builtInRisky}});
    EXPECT_EQ(chosen.value("todo"), (Starters::Chosen{builtInRisky, false}));
    // Built-in bytes that aren't JSON count as none; ids outside the offer are ignored.
    chosen = Starters::choose({}, {{"todo", "nope"}, {"extra", doc("extra")}});
    EXPECT_TRUE(chosen.isEmpty());
}

// The copies the program ships in examples/: each valid for this build, a proper starter (so a
// fresh copy may replace it), with a symbol the tiles can draw; all of them chosen.
TEST(Starters, EveryStarterIsBuiltInAndQualifies)
{
    QMap<QString, QByteArray> builtIn;
    for (const Starters::Starter& starter : Starters::all()) {
        SCOPED_TRACE(starter.id.toStdString());
        // The macro is a string literal set by the build and joined to "/examples/" at compile
        // time, so the files are found from any working directory when it is an absolute path.
        QFile file(QStringLiteral(MERROWBY_SOURCE_DIR "/examples/") + starter.id + QStringLiteral(".json"));
        // A missing file ends the whole test here; the checks further down only record their
        // failure and go on to the next starter.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const ValidationResult checked = Validator::check(bytes, {});
        for (const Issue& issue : checked.errors)
            ADD_FAILURE() << issue.path.toStdString() << ": " << issue.message.toStdString();
        // Warnings fail the test as well, so an example has to validate without a single remark.
        for (const Issue& issue : checked.warnings)
            ADD_FAILURE() << "warning " << issue.path.toStdString() << ": " << issue.message.toStdString();
        const JSONValue document = parsed(bytes);
        EXPECT_TRUE(Starters::qualifies(document, starter.id));
        EXPECT_TRUE(view::Symbols::exists(document["icon"].plainText())) << document["icon"].plainText().toStdString();
        builtIn.insert(starter.id, bytes);
    }
    // With nothing fetched, a starter can only come from its built-in copy. An equal count then
    // means that none of them was dropped.
    const QMap<QString, Starters::Chosen> chosen = Starters::choose({}, builtIn);
    EXPECT_EQ(chosen.size(), qsizetype(Starters::all().size()));
}

TEST(Starters, TheWelcomeOpensByItselfOnlyTheFirstTimeWithNothingInstalled)
{
    // Takes whether the welcome was shown before and how many apps are installed. Either one alone
    // is enough to keep it closed.
    EXPECT_TRUE(Starters::opensByItself(false, 0));
    EXPECT_FALSE(Starters::opensByItself(true, 0));
    EXPECT_FALSE(Starters::opensByItself(false, 1));
    EXPECT_EQ(Starters::shownKey, "welcomeShown");
}

} // namespace
} // namespace merrowby
