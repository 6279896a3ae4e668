/*
 * Checks the sheet that asks a person to allow an app: its sentences, sections, buttons and
 * answers. Each test builds an ApprovalView from a JSON document, sets the request fields it
 * needs, and either calls the view's methods or draws its body in an Inspector and reads texts or
 * presses buttons. An answer goes to the done callback, and an acknowledged risk also goes to the
 * event log. Which request fields are set decides whether the sheet speaks of a new app, an update
 * or a throwaway one.
 */
#include "core/grants/Grants.h"
#include "core/shell/ApprovalView.h"
#include "core/view/Inspect.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The parse result is dereferenced unchecked, so the literal passed in has to be valid JSON.
JSONValue doc(const char* json)
{
    return *JSONValue::parse(QByteArray(json));
}

// Gives a request for a new app: newOnly, changes, connections and verifiedSource stay at their
// defaults. The sheet is also armed by default, so tests can press at once.
ApprovalView sheet(const char* json)
{
    ApprovalView v;
    v.request.document = doc(json);
    v.request.from = QStringLiteral("Helper Agent");
    return v;
}

// What a person reads: the Markdown sentence as drawn, and whether any part of it is a link.
QString shown(const QString& markdown)
{
    return ApprovalView::markdownText(markdown).plain();
}

bool hasLink(const view::Text& text)
{
    return std::any_of(text.runs.begin(), text.runs.end(), [](const view::TextRun& r) { return !r.link.isEmpty(); });
}

// Both texts of a change are equal, which means its row gets no "Details" button. For example,
// changes(2) gives "Change 1" and "Change 2".
std::vector<AppDiff::Change> changes(int count)
{
    std::vector<AppDiff::Change> out;
    for (int i = 1; i <= count; ++i)
        out.push_back({QStringLiteral("Change %1").arg(i), QStringLiteral("Change %1").arg(i)});
    return out;
}

TEST(ApprovalView, PermissionSentencesAndCaptions)
{
    QTemporaryDir bin;
    // An executable made here lets the caption name a path the test knows, whatever programs the
    // computer has.
    QFile tool(QDir(bin.path()).filePath("mytool"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\n");
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Permissions refer to this document: "files.read:notes" looks up the setting "notes", and a
    // host's sentence depends on where the document uses that host. pics.example.com occurs only
    // as an image address, so its sentence adds "to load images".
    ApprovalView v = sheet(R"({
        "settings": {"out": {"type": "storage"}, "notes": {"type": "file", "default": "~/notes_[1].txt"},
                     "plain": {"type": "file"}, "dir": {"type": "folder"}},
        "cards": {"main": {"layout": {"type": "image", "image": "https://pics.example.com/a.png"}}},
        "sources": {"feed": {"fetch": "https://api.example.com/feed"}},
        "actions": {"get": {"steps": [{"fetch": "https://both.example.com/x"}]}},
        "views": {"x": {"image": "https://both.example.com/y.png"}}
    })");
    // Programs are looked up here, so mytool is found in the temporary folder while nosuchtool
    // gets the "isn't installed" caption.
    v.programFolders = QStringList{bin.path()};

    struct Case {
        const char* permission;
        const char* words;
        QString caption;
    };
    // A storage setting offers a folder or a bucket for writing but only a folder for reading, and
    // a setting the document lacks is worded as a folder. The path ~/notes_[1].txt holds Markdown
    // characters that must come through unchanged. A command without arguments adds "(any
    // command)", and an unknown permission is shown as it is written.
    const Case cases[] = {
        {"files.write:out", "Save into a place you choose (a folder on this computer, or an S3-compatible bucket)",
         "files.write:out"},
        {"files.read:out", "Read a folder you choose", "files.read:out"},
        {"files.read:notes", "Read one file you choose (the picker starts at ~/notes_[1].txt)", "files.read:notes"},
        {"files.write:notes", "Change one file you choose (the picker starts at ~/notes_[1].txt)", "files.write:notes"},
        {"files.read:plain", "Read one file you choose", "files.read:plain"},
        {"files.write:dir", "Save into a folder you choose", "files.write:dir"},
        {"files.write:missing", "Save into a folder you choose", "files.write:missing"},
        {"net:pics.example.com", "Connect to pics.example.com, to load images", "net:pics.example.com"},
        {"net:api.example.com", "Connect to api.example.com", "net:api.example.com"},
        {"cli:mytool --fast", "Run mytool --fast", "cli:mytool --fast · " + QDir(bin.path()).filePath("mytool")},
        {"cli:nosuchtool", "Run nosuchtool (any command)", "cli:nosuchtool · nosuchtool isn't installed"},
        {"not a permission [x](https://evil.example)", "not a permission [x](https://evil.example)",
         "not a permission [x](https://evil.example)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.permission);
        const QString permission = QString::fromUtf8(c.permission);
        // permissionWords returns Markdown, so the words are compared after parsing, as a person
        // reads them. The caption is plain text and is compared directly.
        const view::Text words = ApprovalView::markdownText(v.permissionWords(permission));
        EXPECT_EQ(words.plain(), QString::fromUtf8(c.words));
        EXPECT_FALSE(hasLink(words));
        EXPECT_EQ(v.permissionCaption(permission), c.caption);
    }
}

TEST(ApprovalView, DocumentFragmentsNeverBecomeMarkupOrLinks)
{
    const ApprovalView v = sheet("{}");
    // A script name with a backtick and link syntax stays one code span, read as written.
    const view::Text script = ApprovalView::markdownText(v.permissionWords("script:a`b[go](https://evil.example)"));
    EXPECT_EQ(script.plain(), "Run its script a`b[go](https://evil.example)");
    EXPECT_FALSE(hasLink(script));
    // The last run holds the script name. Had the backtick ended the code span early, the rest
    // would have become ordinary text or a link and this run would not be monospaced.
    EXPECT_TRUE(script.runs.back().monospaced);
    // An inbox name that tries to end its code span early.
    EXPECT_EQ(shown(v.permissionWords("inbox:`<https://evil.example>`")),
              "Receive events sent to its inbox `<https://evil.example>` (from your hooks, webhooks or other devices)");
    // The connection name follows the same rule: its backtick is drawn as a character and doesn't
    // end the span.
    EXPECT_EQ(shown(Grants::connectionWords("git`hub")),
              "Use your connection git`hub (its secret stays in the keyring)");

    // A difference's summary: a link shows its text in the summary's style and cannot be clicked;
    // code and emphasis keep their styles; control characters are made visible.
    const view::Text summary =
        ApprovalView::markdownText("Fetches from [the site](https://evil.example) with `curl` *now*\x07");
    // The link keeps its words and loses its address, and the control character becomes U+FFFD, so
    // it can be seen instead of vanishing.
    EXPECT_EQ(summary.plain(), QString("Fetches from the site with curl now\uFFFD"));
    EXPECT_FALSE(hasLink(summary));
    EXPECT_TRUE(std::any_of(summary.runs.begin(), summary.runs.end(),
                            [](const view::TextRun& r) { return r.monospaced && r.text == "curl"; }));
    EXPECT_TRUE(std::any_of(summary.runs.begin(), summary.runs.end(),
                            [](const view::TextRun& r) { return r.italic && r.text.startsWith("now"); }));
}

TEST(ApprovalView, PermissionListHeadingsAndLines)
{
    const char* withSignIn = R"({"name":"Tea","permissions":["notify"],"oauth":{"gh":{"name":"GitHub",
        "authorize":"https://github.com/login/oauth/authorize","token":"https://github.com/login/oauth/access_token",
        "client_id":"abc","hosts":["api.github.com"]}}})";
    {
        view::Inspector first(sheet(withSignIn).body());
        const QStringList texts = first.texts();
        EXPECT_TRUE(texts.contains("It will be able to:"));
        EXPECT_TRUE(texts.contains("Show notifications"));
        EXPECT_TRUE(texts.contains("notify"));
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                [](const QString& t) { return t.startsWith("Sign in with GitHub"); }));
    }
    {
        // With newOnly set, the list comes from it and not from the document: "clipboard.write" is
        // shown though the document doesn't ask for it, while "notify" and the sign-in are left
        // out.
        ApprovalView update = sheet(withSignIn);
        update.request.newOnly = QStringList{"clipboard.write"};
        const QStringList texts = view::Inspector(update.body()).texts();
        EXPECT_TRUE(texts.contains("This update also wants to:"));
        EXPECT_TRUE(texts.contains("Copy to your clipboard"));
        EXPECT_FALSE(texts.contains("Show notifications"));
        EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith("Sign in"); }));

        // newOnly is still set here, so this shows that the throwaway heading takes precedence
        // over the update heading.
        update.request.scratch = true;
        EXPECT_EQ(update.permissionHeading(), "This throwaway app also needs:");
    }
    {
        const QStringList texts = view::Inspector(sheet(R"({"name":"Plain"})").body()).texts();
        EXPECT_TRUE(texts.contains("Nothing beyond showing its cards."));
    }
    {
        // A connection counts as something the app can do, so it replaces the "Nothing beyond"
        // sentence even when the document has no permissions.
        ApprovalView connected = sheet(R"({"name":"Plain"})");
        connected.request.connections = QStringList{"github"};
        const QStringList texts = view::Inspector(connected.body()).texts();
        EXPECT_TRUE(texts.contains("Use your connection github (its secret stays in the keyring)"));
        EXPECT_FALSE(texts.contains("Nothing beyond showing its cards."));
    }
    // Nothing on this desktop asks the person again for the system's accesses, so the sheet
    // doesn't say it might.
    const QStringList devices =
        view::Inspector(sheet(R"({"permissions":["camera","notify","mic.record"]})").body()).texts();
    EXPECT_FALSE(std::any_of(devices.begin(), devices.end(),
                             [](const QString& t) { return t.contains("may also ask you to allow"); }));
}

// The sheet speaks to someone at a Linux computer: no sentence it draws names another
// system's machine, whatever the app asks for.
TEST(ApprovalView, WordsNameThisComputer)
{
    // The word boundaries and the case-sensitive match keep words such as "machine" or "Machine"
    // from counting as "Mac".
    const QRegularExpression otherSystem(QStringLiteral("\\b(Mac|macOS)\\b"));
    // The list is broad because a sentence is drawn only for a permission the app asks for; a new
    // permission's wording is checked here only once it is added.
    ApprovalView v = sheet(R"({"name": "Everything",
        "settings": {"out": {"type": "storage"}},
        "permissions": ["camera", "screen.record", "screen.record.remote", "power.control", "listen:8080",
                        "ai.generate", "vision.ocr", "speech.transcribe", "network.read", "usage.read",
                        "location", "activity", "translate", "files.write:out", "notify", "mic.record",
                        "cli:git"]})");
    const QStringList texts = view::Inspector(v.body()).texts();
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(otherSystem)) << text.toStdString();
    EXPECT_TRUE(texts.contains("Take what programs on this computer send to port 8080, without a token"));
    EXPECT_TRUE(texts.contains("Turn the display off, or keep your computer awake"));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
        return t.startsWith("This app runs scripts and commands on your computer.");
    }));
    EXPECT_TRUE(
        view::Inspector(sheet(R"({"name":"Plain"})").body()).texts().contains("Nothing beyond showing its cards."));
    // The sheet draws none of the denial texts, so the words for each system access are checked
    // directly.
    for (SystemAccess access : SystemAccesses::allCases()) {
        SCOPED_TRACE(SystemAccesses::rawValue(access).toStdString());
        EXPECT_FALSE(SystemAccesses::why(access).contains(otherSystem));
        EXPECT_FALSE(SystemAccesses::deniedText(access).contains(otherSystem));
    }
}

TEST(ApprovalView, SectionsHeaderAndTitles)
{
    using S = ApprovalView::Section;
    // An empty newOnly still marks an update, but one that asks for nothing new, so there is no
    // Permissions section although the document lists "notify". Leaving newOnly unset would make
    // it a first install.
    ApprovalView update = sheet(R"({"name":"Tea","description":"Brews tea.","permissions":["notify"]})");
    update.request.changes = changes(2);
    update.request.newOnly = QStringList{};
    EXPECT_EQ(update.sections(), (std::vector<S>{S::Header, S::Description, S::Changes}));
    EXPECT_EQ(ApprovalView::title(update.request), "Update Tea?");
    EXPECT_EQ(update.allowTitle(), "Allow update");
    // As with the heading, scratch decides the button's title even while newOnly is set.
    update.request.scratch = true;
    EXPECT_EQ(update.allowTitle(), "Allow for this app");

    // Without a description or changes those sections are left out, and the command and the script
    // bring in the Risk section after the others.
    const ApprovalView full = sheet(R"({"name":"Tea","permissions":["mic.record","cli:ls"],"scripts":{"a":"x"}})");
    EXPECT_EQ(full.sections(), (std::vector<S>{S::Header, S::Permissions, S::Scripts, S::Risk}));
    EXPECT_EQ(ApprovalView::title(full.request), "Add Tea?");
    EXPECT_EQ(full.allowTitle(), "Allow and add");

    // A name that isn't text is ignored. The title then says "app", while the header below falls
    // back to the app id "pomodoro", and appName() of an empty document gives "App".
    EXPECT_EQ(ApprovalView::title(sheet(R"({"name":7})").request), "Add app?");
    const ApprovalView numbered = sheet(R"({"name":7,"app":"pomodoro","icon":"bolt.fill"})");
    view::Inspector header(numbered.body());
    EXPECT_EQ(header.texts().first(), "pomodoro");
    EXPECT_EQ(header.texts().at(1), "From Helper Agent");
    EXPECT_EQ(header.symbols().first(), "bolt.fill");
    // A symbol name that isn't known falls back to the default symbol, so the header still has an
    // icon.
    EXPECT_EQ(view::Inspector(sheet(R"({"icon":"no.such.symbol"})").body()).symbols().first(), "square.stack");
    EXPECT_EQ(sheet("{}").appName(), "App");

    // Outside text is drawn whole and plain: markup stays literal, control characters show.
    const QString longName(10000, u'W');
    ApprovalView odd = sheet("{}");
    odd.request.document = JSONValue(
        JSONObject{{"name", JSONValue(longName)}, {"description", JSONValue(QString("<b>bold</b>\nline\x1b[31m"))}});
    odd.request.from = QStringLiteral("Agent\u202Eevil\nnext");
    const QStringList texts = view::Inspector(odd.body()).texts();
    EXPECT_EQ(texts.at(0), longName);
    // The sender is kept on one line, so its newline becomes a space, while the description below
    // keeps its own. The direction override and the escape character both turn into U+FFFD.
    EXPECT_EQ(texts.at(1), QString("From Agent\uFFFDevil next"));
    EXPECT_EQ(texts.at(2), QString("<b>bold</b>\nline\uFFFD[31m"));
}

TEST(ApprovalView, SheetHeightKeepsRoomOnTheScreen)
{
    // The expected 687 is 188 less than the 875 available. Of 400 that would leave 212, so the
    // minimum of 240 applies. Content of 180 is already shorter than the minimum and keeps its own
    // height, even when only 100 is available, and without a known screen height the content isn't
    // limited.
    EXPECT_EQ(ApprovalView::contentHeight(1200, 875, 28), 687);
    EXPECT_EQ(ApprovalView::contentHeight(1200, 400, 28), 240);
    EXPECT_EQ(ApprovalView::contentHeight(180, 400, 28), 180);
    EXPECT_EQ(ApprovalView::contentHeight(180, 100, 28), 180);
    EXPECT_EQ(ApprovalView::contentHeight(1200, std::nullopt, 28), 1200);
}

TEST(ApprovalView, DifferencesShowSixThenMore)
{
    // Six is the boundary: all rows fit and there is no button. Seven is the first count that
    // hides a row, giving "Show 1 more", and ten gives "Show 4 more".
    for (int count : {6, 7, 10}) {
        SCOPED_TRACE(count);
        ApprovalView v = sheet(R"({"name":"Tea"})");
        v.request.changes = changes(count);
        view::Inspector ins(v.body());
        // Reads the texts afresh on each call, because a press changes what the Inspector shows.
        // The space in "Change " keeps a heading such as "Changes" from being counted.
        const auto shownRows = [&] {
            const QStringList texts = ins.texts();
            return std::count_if(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith("Change "); });
        };
        EXPECT_EQ(shownRows(), std::min(count, 6));
        if (count == 6) {
            EXPECT_FALSE(ins.button("Show fewer"));
            continue;
        }
        const QString more = QStringLiteral("Show %1 more").arg(count - 6);
        ASSERT_TRUE(ins.press(more));
        EXPECT_EQ(shownRows(), count);
        ASSERT_TRUE(ins.press("Show fewer"));
        EXPECT_EQ(shownRows(), 6);
    }

    ApprovalView v = sheet(R"({"name":"Tea"})");
    // Only the second change has a detail that differs from its summary, so only that row can be
    // opened.
    v.request.changes = {{"Same words", "Same words"}, {"Adds a `fetch`", "sources.feed: fetch https://x.example"}};
    view::Inspector ins(v.body());
    EXPECT_EQ(ins.buttons().size(), 3u); // one "Details", "Not now", the allow button
    ASSERT_TRUE(ins.press("Details"));
    EXPECT_TRUE(ins.texts().contains("sources.feed: fetch https://x.example"));
    ASSERT_TRUE(ins.press("Hide details"));
    EXPECT_FALSE(ins.texts().contains("sources.feed: fetch https://x.example"));
}

TEST(ApprovalView, ScriptsAreListedByName)
{
    // The names are out of order on purpose: the sheet sorts them. "backup" has a number where its
    // text belongs, and it is still listed, with an empty text, so the person sees that the entry
    // exists.
    const ApprovalView v = sheet(R"({"scripts":{"sync":"echo s","backup":7,"build":"make"}})");
    EXPECT_EQ(v.scriptNames(), (QStringList{"backup", "build", "sync"}));
    EXPECT_EQ(v.scriptText("backup"), "");
    EXPECT_EQ(v.scriptText("build"), "make");
    view::Inspector ins(v.body());
    const QStringList texts = ins.texts();
    EXPECT_LT(texts.indexOf("backup"), texts.indexOf("build"));
    EXPECT_LT(texts.indexOf("build"), texts.indexOf("sync"));
    EXPECT_EQ(ins.buttons().size(), 6u); // three "View", the checkbox, "Not now", the allow button
}

TEST(ApprovalView, RiskAcknowledgementGatesTheAllowButtonAndIsRecorded)
{
    QTemporaryDir dir;
    // The same fixed time is used to write and to read, so the result doesn't depend on the day
    // the test runs.
    const QDateTime now = QDateTime::fromString("2026-12-18T10:00:00Z", Qt::ISODate);
    std::vector<bool> answers;

    ApprovalView v = sheet(R"({"app":"tools","name":"Tools","permissions":["cli:ls"]})");
    v.log = EventLog(dir.path());
    v.clock = [now] { return now; };
    // The lambda refers to the local answers, and the copies of v made below share it, so their
    // answers add up in one list.
    v.done = [&](bool allowed) { answers.push_back(allowed); };
    view::Inspector ins(v.body());
    const QStringList texts = ins.texts();
    EXPECT_TRUE(texts.contains(InstallRisk::warning));
    EXPECT_TRUE(texts.contains("Developer: Unknown developer"));
    EXPECT_FALSE(ins.button("Allow and add")->enabled);
    // Pressing the disabled button must do nothing; the single answer checked below shows that
    // this press wasn't passed on.
    EXPECT_FALSE(ins.press("Allow and add"));
    ASSERT_TRUE(ins.press(InstallRisk::acknowledgement));
    ASSERT_TRUE(ins.press("Allow and add"));
    EXPECT_EQ(answers, std::vector<bool>{true});
    // A new EventLog on the same folder reads the record, so it must have reached the files and
    // not just v's own log object.
    const std::vector<JSONValue> records = EventLog(dir.path()).read(now);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["type"].stringValue(), "install.acknowledged");
    EXPECT_EQ(records[0]["app"].stringValue(), "tools");
    // The app's name is "Tools", yet the record has no "name" entry; the app id and the hash
    // identify what was accepted.
    EXPECT_TRUE(records[0]["name"].isNull());
    EXPECT_EQ(records[0]["via"].stringValue(), "user");
    // The hash is taken from the whole document, which ties the acknowledgement to the content the
    // person was shown.
    EXPECT_EQ(records[0]["data"]["version_hash"].stringValue(), InstallRisk::versionHash(v.request.document));

    // An app id that is no text is recorded as null; without a library nothing is recorded.
    ApprovalView numbered = v;
    numbered.request.document = doc(R"({"app":5,"permissions":["cli:ls"]})");
    // Calls allow directly, past the checkbox and the button. The log is shared with v, so this is
    // its second record.
    numbered.allow(true);
    EXPECT_TRUE(EventLog(dir.path()).read(now).back()["app"].isNull());
    ApprovalView noLibrary = v;
    noLibrary.log.reset();
    noLibrary.allow(true);
    // Still two records, from the button press and from numbered; the answer itself is given
    // without a log as well.
    EXPECT_EQ(EventLog(dir.path()).read(now).size(), 2u);

    // Verified: the warning without a checkbox, the button enabled, nothing recorded.
    ApprovalView verified = v;
    // Naming a verified source changes the developer line and lifts the need for an
    // acknowledgement, though the same command is still asked for.
    verified.request.verifiedSource = QStringLiteral("Acme");
    view::Inspector warn(verified.body());
    EXPECT_TRUE(warn.texts().contains("Developer: Verified Directory app, Acme"));
    EXPECT_FALSE(warn.button(InstallRisk::acknowledgement));
    ASSERT_TRUE(warn.press("Allow and add"));
    EXPECT_EQ(EventLog(dir.path()).read(now).size(), 2u);

    ASSERT_TRUE(warn.press("Not now"));
    // In order: the first press, the direct calls on numbered and noLibrary, the verified press,
    // then "Not now". The Inspector doesn't close the sheet after an answer, so one sheet can give
    // two here.
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, true, false}));
}

TEST(ApprovalView, AnswersWaitUntilTheSheetIsArmed)
{
    int answered = 0;
    ApprovalView v = sheet(R"({"name":"Tea"})");
    v.done = [&](bool) { ++answered; };
    // While the sheet isn't armed both buttons are disabled, so neither a yes nor a no can be
    // given.
    v.armed = false;
    view::Inspector ins(v.body());
    EXPECT_FALSE(ins.button("Allow and add")->enabled);
    EXPECT_FALSE(ins.button("Not now")->enabled);
    EXPECT_FALSE(ins.press("Allow and add"));
    v.armed = true;
    // The new flag reaches the Inspector through a newly built body; setting it on v alone doesn't
    // redraw anything.
    ins.update(v.body());
    EXPECT_TRUE(ins.press("Allow and add"));
    // One answer in all: the press before arming was dropped, not kept and delivered later.
    EXPECT_EQ(answered, 1);
}

} // namespace
} // namespace merrowby
