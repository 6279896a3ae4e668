/*
 * Takes a drop zone from its JSON part through drawing, dropping and pressing to the texts it ends
 * up showing. Most of the flow runs through a scripted host set on the context's onFiles and
 * pickFiles callbacks; it must be given its answer before the drop or press. The zone keeps its
 * done text, skipped caption and drag flag between redraws, while running, errors and unavailable
 * come from the context. Tests therefore act, refresh or update the inspector, then read the tree
 * again. Phase, face and colour rules are checked directly, without a host.
 */
#include "core/async/BootClock.h"
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/DropPart_p.h"
#include "core/cards/PartView.h"
#include "core/grants/PickedFiles.h"
#include "core/platform/Availability.h"
#include "core/platform/FileInput.h"
#include "core/services/FilePickerService.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/cards/PartDrawing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace merrowby {

namespace {

using FileInput::FileDrop;
using FileInput::FileDropOutcome;
using PartDrawing::modifiers;
using namespace view;

// The part must be the JSON text of an object, since objectValue() is dereferenced straight away.
// The roots are what "$name" references in the part resolve against. The recorded calls aren't
// returned, because users of this helper only read values.
DropPart dropPart(const char* part, JSONObject roots = {})
{
    const auto calls = std::make_shared<CardTesting::Calls>();
    const JSONValue value = TestJson::json(part);
    return DropPart{*value.objectValue(), CardTesting::context(calls, CardTesting::scopeWith(std::move(roots)))};
}

// A host that records every drop and answers with `outcome`, after `delay` seconds when set.
struct FakeHost {
    std::vector<FileDrop> drops;
    // Raised after the delay, while drops grows before it, so a test can tell a hand-off that has
    // started from one that has ended.
    int answered = 0; // drops it has answered
    // In order: whether it worked, how many files were taken, and the words about skipped ones.
    // The first may be left unset, which leaves the ending to the running action.
    FileDropOutcome outcome{true, 1, std::nullopt};
    double delay = 0;
    std::vector<FilePickRequest> picks;
    std::optional<QStringList> chosen;
};

// Host and drop are taken by value so that the coroutine's own frame keeps them alive across the
// sleep, even when the zone that called it is gone.
QCoro::Task<FileDropOutcome> answer(std::shared_ptr<FakeHost> host, FileDrop drop)
{
    // Recorded before any suspension. A QCoro task starts running at once, so a test can read
    // drops as soon as drop() returns; with no delay the answer is ready by then too.
    host->drops.push_back(drop);
    if (host->delay > 0)
        co_await BootClock::sleep(host->delay, CancelToken());
    ++host->answered;
    co_return host->outcome;
}

// An unset chosen list stands for a cancelled choice. There is no wait here, so a press runs
// through to the hand-off before it returns.
QCoro::Task<std::optional<QStringList>> choose(std::shared_ptr<FakeHost> host, FilePickRequest request)
{
    host->picks.push_back(request);
    co_return host->chosen;
}

// The lambdas are plain functions that pass host on as an argument. Were they coroutines
// themselves, the captured host would live in the closure and not in the coroutine frame.
void withHost(CardContext& context, const std::shared_ptr<FakeHost>& host)
{
    context.onFiles = [host](FileDrop drop) { return answer(host, std::move(drop)); };
    context.pickFiles = [host](FilePickRequest request) { return choose(host, std::move(request)); };
}

// Waits out the whole time with the event loop running, so timers fire meanwhile. It suits checks
// that something does not happen, where there is no condition to wait for. Parts of a millisecond
// are cut off.
void spin(double seconds)
{
    TestLoop::ensureApp();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Expects exactly one drop target in the tree, but a failed EXPECT doesn't stop the test, so an
// empty result still has to give nullptr. The pointer reaches into the tree, so fetch it again
// after a redraw.
const mod::DropURLs* dropTarget(const Element& root)
{
    const auto found = modifiers<mod::DropURLs>(root);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? nullptr : found.front();
}

// Reads the first value found. A missing modifier and an empty value both come back as an empty
// string.
QString accessibilityValue(const Element& root)
{
    const auto found = modifiers<mod::AccessibilityValue>(root);
    return found.empty() ? QString() : found.front()->value;
}

QString accessibilityHint(const Element& root)
{
    const auto found = modifiers<mod::AccessibilityHint>(root);
    return found.empty() ? QString() : found.front()->hint;
}

// Real files in a temporary folder, as URLs.
struct Files {
    QTemporaryDir dir;
    // The files live as long as this object, because QTemporaryDir removes its folder when
    // destroyed; keep it alive while the URLs are in use. The same name twice gives the same file,
    // written over.
    QList<QUrl> urls(const QStringList& names)
    {
        QList<QUrl> out;
        for (const QString& name : names) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
            out.append(QUrl::fromLocalFile(file.fileName()));
        }
        return out;
    }
};

} // namespace

TEST(DropPartTest, ValuesReadFromThePart)
{
    struct Case {
        const char* part;
        const char* hint;
        const char* symbol;
        int max;
    };
    // The odd rows set the reading rules. accept counts only as a list, so a bare "image" means
    // any file, and the 3 beside "video" is passed over. max counts only when multiple is a real
    // true, so the text "true" leaves it at 1. The default is 20 and the ceiling 100: 250 becomes
    // 100, 2.5 isn't whole and falls back to 20, and 0 stays 0. An empty hint is kept as given,
    // while an unclosed "{$n" reads as a dash.
    const Case cases[] = {
        {R"({"drop": "x", "on": "a", "accept": "image"})", "Any file", "tray.and.arrow.down", 1},
        {R"({"drop": "x", "on": "a", "accept": ["image"], "multiple": true})", "Images · up to 20",
         "photo.on.rectangle.angled", 20},
        {R"({"drop": "x", "on": "a", "multiple": "true", "max": 5})", "Any file", "tray.and.arrow.down", 1},
        {R"({"drop": "x", "on": "a", "max": 5})", "Any file", "tray.and.arrow.down", 1},
        {R"({"drop": "x", "on": "a", "multiple": true, "max": 250})", "Any file · up to 100", "tray.and.arrow.down",
         100},
        {R"({"drop": "x", "on": "a", "multiple": true, "max": 2.5})", "Any file · up to 20", "tray.and.arrow.down", 20},
        {R"({"drop": "x", "on": "a", "multiple": true, "max": 0})", "Any file · up to 0", "tray.and.arrow.down", 0},
        {R"({"drop": "x", "on": "a", "accept": ["image", "pdf"], "multiple": true, "max": 5, "max_mb": 25})",
         "Images or PDFs · up to 5 · 25 MB each", "photo.on.rectangle.angled", 5},
        {R"({"drop": "x", "on": "a", "max_mb": 25})", "Any file · 25 MB each", "tray.and.arrow.down", 1},
        {R"({"drop": "x", "on": "a", "accept": [".heic"]})", ".heic files", "tray.and.arrow.down", 1},
        {R"({"drop": "x", "on": "a", "accept": ["video", 3]})", "Videos", "film", 1},
        {R"({"drop": "x", "on": "a", "accept": ["csv"], "hint": ""})", "", "doc.text", 1},
        {R"({"drop": "x", "on": "a", "accept": ["audio"], "hint": "{$n} left", "icon": "$empty"})", "2 left",
         "waveform", 1},
        {R"({"drop": "x", "on": "a", "hint": "{$n", "icon": "star"})", "—", "star", 1},
        {R"({"drop": "x", "on": "a", "accept": ["archive"]})", "Archives", "archivebox", 1},
        {R"({"drop": "x", "on": "a", "accept": ["pdf"]})", "PDFs", "doc.richtext", 1},
    };
    // The "empty" root makes "icon": "$empty" resolve to no name, and the zone then falls back to
    // the symbol for its accept list, here "waveform".
    const JSONObject roots{{QStringLiteral("n"), 2}, {QStringLiteral("empty"), ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const DropPart part = dropPart(c.part, roots);
        EXPECT_EQ(part.hintText(), QString::fromUtf8(c.hint));
        EXPECT_EQ(part.symbolName(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(part.maxCount(), c.max);
    }
    EXPECT_EQ(dropPart(R"({"on": "a"})").label(), "—");
    EXPECT_EQ(dropPart(R"({"drop": "{$n} to go", "on": "a"})", roots).label(), "2 to go");
    // args has to be an object: the bare "$n" gives empty arguments. Inside an object the
    // reference resolves and keeps its type, so "k" is the number 2 and not text.
    EXPECT_EQ(dropPart(R"({"drop": "x", "on": "a", "args": "$n"})", roots).arguments(), JSONObject());
    EXPECT_EQ(dropPart(R"({"drop": "x", "on": "a", "args": {"k": "$n"}})", roots).arguments(),
              JSONObject({{QStringLiteral("k"), 2}}));
}

TEST(DropPartTest, PhaseByPrecedence)
{
    using Case = DropPart::Phase::Case;
    const std::optional<QString> none;
    const QString why = QStringLiteral("Not here"), err = QStringLiteral("Broke"), done = QStringLiteral("1 file");
    struct Row {
        std::optional<QString> unavailable;
        bool disabled, running, targeted;
        std::optional<QString> error, done;
        DropPart::Phase expected;
    };
    // Each row switches off the input that won the row before and leaves the lower ones set, so it
    // proves that its winner beats everything beneath it. Only a reason, an error or a done text
    // travels with the phase; working and targeted carry none, even with an error waiting.
    const Row rows[] = {
        {why, true, true, true, err, done, {Case::Off, why}},
        {none, true, true, true, err, done, {Case::Off, none}},
        {none, false, true, true, err, done, {Case::Working, none}},
        {none, false, false, true, err, done, {Case::Targeted, none}},
        {none, false, false, false, err, done, {Case::Failed, err}},
        {none, false, false, false, none, done, {Case::Done, done}},
        {none, false, false, false, none, none, {Case::Idle, none}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.expected.kind));
        EXPECT_EQ(DropPart::phase(r.unavailable, r.disabled, r.running, r.targeted, r.error, r.done), r.expected);
    }
    // No reason and an empty reason must compare as different, or the disabled row above would
    // also pass with an empty text.
    EXPECT_NE((DropPart::Phase{Case::Off, none}), (DropPart::Phase{Case::Off, QString()}));
}

TEST(DropPartTest, FaceTextsByPhase)
{
    using Case = DropPart::Phase::Case;
    struct Row {
        DropPart::Phase phase;
        bool multiple;
        int count;
        const char* title;
        const char* second;
        const char* value;
    };
    // A failed zone keeps its label and hint, and the error goes to the accessibility value. A
    // reason for being off replaces the hint; without one the hint stays and the value is "Off".
    // While working, a count of 0 gives a single space, since no files are known to name, and 12
    // gives "12 files". Done joins both lines: "Done, 1 file".
    const Row rows[] = {
        {{Case::Idle, {}}, false, 0, "Label", "Hint", ""},
        {{Case::Targeted, {}}, true, 0, "Drop to add them", "Hint", ""},
        {{Case::Targeted, {}}, false, 0, "Drop to add it", "Hint", ""},
        {{Case::Working, {}}, false, 0, "Working…", " ", "Working"},
        {{Case::Working, {}}, true, 12, "Working…", "12 files", "Working"},
        {{Case::Done, QStringLiteral("1 file")}, false, 1, "Done", "1 file", "Done, 1 file"},
        {{Case::Failed, QStringLiteral("Broke")}, false, 0, "Label", "Hint", "Broke"},
        {{Case::Off, {}}, false, 0, "Label", "Hint", "Off"},
        {{Case::Off, QStringLiteral("Not here")}, false, 0, "Label", "Not here", "Not here"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        const DropPart::Face face = DropPart::face(r.phase, "Label", "Hint", r.multiple, r.count);
        EXPECT_EQ(face.title, QString::fromUtf8(r.title));
        EXPECT_EQ(face.secondLine, QString::fromUtf8(r.second));
        EXPECT_EQ(face.accessibilityValue, QString::fromUtf8(r.value));
    }
    // Only one takes the singular, so zero reads as plural.
    EXPECT_EQ(DropPart::countText(0), "0 files");
}

TEST(DropPartTest, ZoneIsDrawnByTheDispatchAndTakesNothingWithoutAHost)
{
    EXPECT_TRUE(Availability::drawsPart(QStringLiteral("drop")));
    PartDrawing::Drawn drawn(R"({"drop": "Drop images", "on": "convert", "accept": ["image"], "multiple": true})",
                             [](const JSONObject& part, const CardContext& context) {
                                 // Goes through PartView and not DropPart directly, so the test
                                 // also proves that the dispatch knows the "drop" key.
                                 return PartView{JSONValue(part), context}.body();
                             });
    EXPECT_TRUE(drawn.inspector.notBuilt().isEmpty());
    // There is no "Choose Files…" line, because the context offers no way to pick files.
    EXPECT_EQ(drawn.texts(), QStringList({"Drop images", "Images · up to 20"}));
    EXPECT_EQ(accessibilityHint(drawn.inspector.root()), "Drop files here, or press to choose them");
    const mod::DropURLs* target = dropTarget(drawn.inspector.root());
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(target->accepts); // no onFiles: the zone never takes a drop
    Files files;
    EXPECT_FALSE(target->drop(files.urls({"a.png"})));
    // The pressed element is named by its texts joined with spaces. Finding it is enough for true,
    // so the empty action list below is what shows that nothing ran.
    EXPECT_TRUE(drawn.inspector.press("Drop images Images · up to 20"));
    EXPECT_TRUE(drawn.calls->actions.empty());
}

TEST(DropPartTest, ADropOfThreeOnASingleZoneShowsWorkingThenDoneAndSkipped)
{
    TestLoop::ensureApp();
    const auto host = std::make_shared<FakeHost>();
    // With the first field unset the host says only that it took one file. Done then has to wait
    // until the running flag goes on and off again without an error.
    host->outcome = {std::nullopt, 1, QStringLiteral("2 files skipped: each is past the 1 file it takes at once")};
    JSONObject roots{{QStringLiteral("running"), JSONValue(JSONObject{{QStringLiteral("convert"), false}})}};
    PartDrawing::Drawn drawn(
        R"({"drop": "Drop a picture", "on": "convert", "accept": ["image"], "args": {"size": "$size"}})",
        [](const JSONObject& part, const CardContext& context) {
            return DropPart{part, context}.body();
        },
        JSONObject{{QStringLiteral("size"), 64}, {QStringLiteral("running"), roots.value(QStringLiteral("running"))}},
        [&](CardContext& context) { withHost(context, host); });
    Inspector& ins = drawn.inspector;
    EXPECT_EQ(drawn.texts(), QStringList({"Drop a picture", "Images", "Choose File…"}));
    EXPECT_EQ(accessibilityHint(ins.root()), "Drop a file here, or press to choose one");

    // A drag over the zone.
    const mod::DropURLs* target = dropTarget(ins.root());
    ASSERT_TRUE(target && target->accepts);
    // Sets the drag flag in the zone's kept state; the new title shows only after the refresh. The
    // choose line gives way while files hover.
    target->targeted(true);
    ins.refresh();
    EXPECT_EQ(drawn.texts(), QStringList({"Drop to add it", "Images"}));

    Files files;
    const QList<QUrl> three = files.urls({"a.png", "b.png", "c.png"});
    EXPECT_TRUE(dropTarget(ins.root())->drop(three));
    ASSERT_EQ(host->drops.size(), 1u);
    const FileDrop& sent = host->drops.front();
    EXPECT_EQ(sent.action, "convert");
    // All three URLs are passed on although max is 1: the zone doesn't trim the list, it sends the
    // limit along and leaves the screening to the host.
    EXPECT_EQ(sent.urls, three);
    EXPECT_EQ(sent.max, 1);
    EXPECT_EQ(sent.accept, QStringList({"image"}));
    // The arguments arrive resolved: "$size" has become 64.
    EXPECT_EQ(sent.args, JSONObject({{QStringLiteral("size"), 64}}));

    // The host runs the action: the zone shows it working with the one file it took.
    const auto redraw = [&](bool running) {
        // The scope is replaced whole, so size has to be given again. Updating the same inspector,
        // and not drawing a new one, is what lets the zone keep its handed count and skipped text
        // from one redraw to the next.
        drawn.context.scope = CardTesting::scopeWith(
            {{QStringLiteral("size"), 64},
             {QStringLiteral("running"), JSONValue(JSONObject{{QStringLiteral("convert"), running}})}});
        ins.update(DropPart{*TestJson::json(R"({"drop": "Drop a picture", "on": "convert", "accept": ["image"],
                                                 "args": {"size": "$size"}})")
                                 .objectValue(),
                            drawn.context}
                       .body());
    };
    redraw(true);
    EXPECT_EQ(drawn.texts(), QStringList({"Working…", "1 file",
                                          "2 files skipped: each is past the 1 file it takes "
                                          "at once"}));
    EXPECT_EQ(accessibilityValue(ins.root()), "Working");
    EXPECT_FALSE(dropTarget(ins.root())->drop(three)); // refused while the action runs
    EXPECT_EQ(host->drops.size(), 1u);

    // The action ends without an error: done, then done goes after 3 s and skipped after 6 s.
    redraw(false);
    // No targeted(false) was ever sent, yet done shows. As targeted outranks done, the drag flag
    // must have been cleared after the drag began.
    EXPECT_EQ(drawn.texts(), QStringList({"Done", "1 file",
                                          "2 files skipped: each is past the 1 file it takes "
                                          "at once"}));
    EXPECT_EQ(accessibilityValue(ins.root()), "Done, 1 file");
    // Refreshes before each look, because the timers change the kept state while the texts are
    // read from the drawn tree.
    const auto shows = [&](const std::function<bool(const QStringList&)>& texts) {
        return TestLoop::spinUntil([&] {
            ins.refresh();
            return texts(drawn.texts());
        });
    };
    ASSERT_TRUE(shows([](const QStringList& texts) { return texts.front() == "Drop a picture"; }));
    // The three resting texts and the skipped caption, which outlasts done by about three seconds.
    // When the caption goes too, three are left.
    EXPECT_EQ(drawn.texts().size(), 4);
    EXPECT_TRUE(shows([](const QStringList& texts) { return texts.size() == 3; }));
    EXPECT_EQ(drawn.texts(), QStringList({"Drop a picture", "Images", "Choose File…"}));
}

TEST(DropPartTest, OutcomesErrorsAndRefusals)
{
    TestLoop::ensureApp();
    const auto host = std::make_shared<FakeHost>();
    const char* part = R"({"drop": "Files", "on": "take", "multiple": true})";
    const auto make = [](const JSONObject& p, const CardContext& context) { return DropPart{p, context}.body(); };
    Files files;

    // ok true: done at once, with the host's count.
    host->outcome = {true, 2, std::nullopt};
    {
        // Each block draws its own zone, so no done text or caption carries over, but the host and
        // its list of drops are shared and keep counting. Here the host's ok alone brings done,
        // with no running flag involved.
        PartDrawing::Drawn drawn(part, make, {}, [&](CardContext& c) { withHost(c, host); });
        EXPECT_TRUE(dropTarget(drawn.inspector.root())->drop(files.urls({"a.txt", "b.txt"})));
        drawn.inspector.refresh();
        EXPECT_EQ(drawn.texts(), QStringList({"Done", "2 files"}));
        // A drop in the done phase is taken.
        EXPECT_TRUE(dropTarget(drawn.inspector.root())->drop(files.urls({"c.txt"})));
        EXPECT_EQ(host->drops.size(), 2u);
        // Web links only: taken, nothing handed off.
        EXPECT_TRUE(dropTarget(drawn.inspector.root())->drop({QUrl("https://example.com/a.png")}));
        EXPECT_EQ(host->drops.size(), 2u);
    }
    // ok false with the host's words: no done, the words in the caption.
    host->outcome = {false, 0, QStringLiteral("No file to use")};
    {
        PartDrawing::Drawn drawn(part, make, {}, [&](CardContext& c) { withHost(c, host); });
        // True means that the drop was taken for hand-off, not that it worked; the host's refusal
        // comes back in the outcome.
        EXPECT_TRUE(dropTarget(drawn.inspector.root())->drop(files.urls({"d.txt"})));
        drawn.inspector.refresh();
        EXPECT_EQ(drawn.texts(), QStringList({"Files", "Any file · up to 20", "Choose Files…", "No file to use"}));
    }
    // An error for the action: failed, its text in the caption; a drop is still taken.
    {
        PartDrawing::Drawn drawn(part, make, {}, [&](CardContext& c) {
            withHost(c, host);
            c.errors.insert(QStringLiteral("take"), QStringLiteral("It broke"));
        });
        // An action's error makes the phase failed, which hides the choose line. The host's
        // refusal above left the zone idle, so there the line stayed beside the caption.
        EXPECT_EQ(drawn.texts(), QStringList({"Files", "Any file · up to 20", "It broke"}));
        EXPECT_EQ(accessibilityValue(drawn.inspector.root()), "It broke");
        // The host still answers with the refusal from the block before, so only the taking of the
        // drop is checked.
        EXPECT_TRUE(dropTarget(drawn.inspector.root())->drop(files.urls({"e.txt"})));
    }
    // Disabled, or unavailable: off, nothing taken, and a press chooses nothing.
    struct Off {
        const char* part;
        QString unavailable;
        QStringList texts;
        QString value;
    };
    // The first zone is off without a reason and keeps its hint; the second shows its reason in
    // place of the hint and as its accessibility value.
    const Off offs[] = {
        {R"({"drop": "Files", "on": "take", "disabled": true})", {}, {"Files", "Any file"}, "Off"},
        {R"({"drop": "Files", "on": "take"})", "Needs a folder", {"Files", "Needs a folder"}, "Needs a folder"},
    };
    for (const Off& o : offs) {
        SCOPED_TRACE(o.part);
        PartDrawing::Drawn drawn(o.part, make, {}, [&](CardContext& c) {
            withHost(c, host);
            // Added only when there is a reason, so that the first row tests the disabled key
            // alone.
            if (!o.unavailable.isEmpty())
                c.unavailable.insert(QStringLiteral("take"), o.unavailable);
        });
        EXPECT_EQ(drawn.texts(), o.texts);
        EXPECT_EQ(accessibilityValue(drawn.inspector.root()), o.value);
        EXPECT_EQ(modifiers<mod::Opacity>(drawn.inspector.root()).size(), 1u);
        const size_t before = host->drops.size();
        EXPECT_FALSE(dropTarget(drawn.inspector.root())->drop(files.urls({"f.txt"})));
        // The press finds its element and reports true even on a zone that is off. The proof is in
        // the host: no new drop, and no pick at all, as nothing earlier in this test presses
        // either.
        EXPECT_TRUE(drawn.inspector.press(QStringLiteral("Files ") + o.texts.back()));
        EXPECT_EQ(host->drops.size(), before);
        EXPECT_TRUE(host->picks.empty());
    }
}

// A host that screens the drop as the app's does and answers with what passed.
QCoro::Task<FileDropOutcome> screenDrop(std::shared_ptr<std::vector<JSONObject>> ran, FileDrop drop)
{
    PickedFiles picked;
    const FileInput::HandOver over =
        FileInput::handOver(drop, QStringLiteral("app"), {}, picked, QDateTime::currentDateTimeUtc());
    // Without arguments no file passed, so nothing is run and the skipped words become the whole
    // answer.
    if (!over.args)
        co_return FileDropOutcome{false, 0, over.skipped};
    ran->push_back(*over.args);
    const JSONArray* files = over.args->value(QStringLiteral("files")).arrayValue();
    // Counts the files left in the arguments, not the URLs dropped, so the zone's "1 file" speaks
    // of what the action received.
    co_return FileDropOutcome{true, files ? int(files->size()) : 0, over.skipped};
}

TEST(DropPartTest, FoldersAndFloodsReachTheScreeningAndItsWordsShow)
{
    TestLoop::ensureApp();
    const auto ran = std::make_shared<std::vector<JSONObject>>();
    const auto make = [](const JSONObject& p, const CardContext& context) { return DropPart{p, context}.body(); };
    const auto host = [ran](CardContext& c) {
        c.onFiles = [ran](FileDrop drop) { return screenDrop(ran, std::move(drop)); };
    };
    Files files;
    ASSERT_TRUE(QDir(files.dir.path()).mkdir(QStringLiteral("folder")));
    // The folder goes first, so the file behind it is handed on only if a refused entry doesn't
    // end the screening.
    QList<QUrl> urls{QUrl::fromLocalFile(files.dir.filePath(QStringLiteral("folder")))};
    urls += files.urls({"notes.txt"});

    // A folder beside a file: the file goes to the action, the folder's refusal shows.
    PartDrawing::Drawn drawn(R"({"drop": "Notes", "on": "take", "multiple": true, "args": {"tag": "n"}})", make, {},
                             host);
    EXPECT_TRUE(dropTarget(drawn.inspector.root())->drop(urls));
    drawn.inspector.refresh();
    ASSERT_EQ(ran->size(), 1u);
    // The part's own arguments travel beside the files list.
    EXPECT_EQ(ran->front().value(QStringLiteral("tag")), JSONValue("n"));
    EXPECT_EQ(ran->front().value(QStringLiteral("files")).arrayValue()->size(), 1u);
    EXPECT_EQ(drawn.texts(), QStringList({"Done", "1 file", "folder is a folder"}));

    // Ten thousand files at once: the zone shows the cap, the screening takes that many.
    QList<QUrl> flood;
    // The only real file comes last, behind 10000 names that don't exist. It gets through only if
    // missing files use up none of the 20 places; taking the first 20 URLs as they come would
    // leave nothing.
    for (int i = 0; i < 10000; ++i)
        flood.append(QUrl::fromLocalFile(files.dir.filePath(QStringLiteral("missing-%1.txt").arg(i))));
    flood += files.urls({"real.txt"});
    PartDrawing::Drawn many(R"({"drop": "Notes", "on": "take", "multiple": true})", make, {}, host);
    EXPECT_TRUE(dropTarget(many.inspector.root())->drop(flood));
    many.inspector.refresh();
    ASSERT_EQ(ran->size(), 2u);
    EXPECT_EQ(ran->back().value(QStringLiteral("files")).arrayValue()->size(), 1u);
    // Of 10001 URLs one is taken, and the other 10000 share a single line because they share a
    // reason.
    EXPECT_EQ(many.texts(), QStringList({"Done", "1 file", "10000 files skipped: each isn't there any more"}));
}

TEST(DropPartTest, PressingChoosesThroughTheHost)
{
    TestLoop::ensureApp();
    const auto host = std::make_shared<FakeHost>();
    const char* part = R"({"drop": "Pick", "on": "take", "accept": ["pdf"], "multiple": true})";
    PartDrawing::Drawn drawn(
        part,
        [](const JSONObject& p, const CardContext& context) {
            return DropPart{p, context}.body();
        },
        {}, [&](CardContext& c) { withHost(c, host); });
    // A cancelled choice changes nothing.
    EXPECT_TRUE(drawn.inspector.press("Pick PDFs · up to 20 Choose Files…"));
    ASSERT_EQ(host->picks.size(), 1u);
    // The request carries the accepted kinds and that several may be chosen. The limit of 20 goes
    // with the hand-off below.
    EXPECT_EQ(host->picks.front(), (FilePickRequest{{"pdf"}, true, std::nullopt}));
    EXPECT_TRUE(host->drops.empty());
    EXPECT_EQ(drawn.texts(), QStringList({"Pick", "PDFs · up to 20", "Choose Files…"}));

    Files files;
    const QList<QUrl> urls = files.urls({"a.pdf"});
    // The picker answers with local paths, and the zone turns them into file URLs. From there a
    // choice takes the same way as a drop, with the same limit and the same done text.
    host->chosen = QStringList{urls.front().toLocalFile()};
    EXPECT_TRUE(drawn.inspector.press("Pick PDFs · up to 20 Choose Files…"));
    ASSERT_EQ(host->drops.size(), 1u);
    EXPECT_EQ(host->drops.front().urls, urls);
    EXPECT_EQ(host->drops.front().max, 20);
    EXPECT_EQ(drawn.texts(), QStringList({"Done", "1 file"}));
}

TEST(DropPartTest, AHandOffThatEndsAfterItsZoneIsGoneTouchesNothing)
{
    TestLoop::ensureApp();
    const auto host = std::make_shared<FakeHost>();
    // The delay keeps the hand-off suspended while the zone is removed. The outcome has both a
    // count and skipped words, so a late answer would have something to write.
    host->delay = 0.05;
    host->outcome = {true, 1, QStringLiteral("a.txt is a folder")};
    Files files;
    {
        PartDrawing::Drawn drawn(R"({"drop": "Files", "on": "take"})",
                                 [](const JSONObject& p, const CardContext& context) {
                                     return DropPart{p, context}.body();
                                 },
                                 {}, [&](CardContext& c) { withHost(c, host); });
        EXPECT_TRUE(dropTarget(drawn.inspector.root())->drop(files.urls({"a.txt"})));
        // The zone leaves the tree while the host works.
        drawn.inspector.update(view::empty());
        // The zone's kept state has left the store while the host is still waiting.
        EXPECT_EQ(drawn.inspector.store().size(), 0);
    }
    EXPECT_EQ(host->drops.size(), 1u);
    // The host and files sit outside the block and so outlive the drawing. Running the loop until
    // the answer comes makes the hand-off resume with its zone gone, which it must survive.
    EXPECT_TRUE(TestLoop::spinUntil([&] { return host->answered == 1; }));
}

TEST(DropPartTest, DoneClearsOnlyTheTextItSet)
{
    TestLoop::ensureApp();
    auto state = std::make_shared<DropZoneState>();
    int redraws = 0;
    state->redraw = [&redraws] { ++redraws; };
    // showDone builds its text from this count, so 1 gives "1 file". The state is made by hand
    // here, with no zone drawn.
    state->handedCount = 1;
    DropPart::showDone(state);
    DropPart::showDone(state); // the same text again
    // Either timer clears it: the text reads as what each set.
    EXPECT_TRUE(TestLoop::spinUntil([&] { return state->doneText == std::nullopt; }));
    // The new text is "2 files". A timer left over from the calls above looks for "1 file", finds
    // another text and leaves it alone.
    state->handedCount = 2;
    DropPart::showDone(state);
    // Stands for a text set by someone else while the timer for "2 files" is pending; the timer
    // must not clear it.
    state->doneText = QStringLiteral("other");
    // Past the timer's time (a slower machine only makes the look later, never wrong).
    spin(DropPart::doneSeconds + 0.2);
    EXPECT_EQ(state->doneText, QStringLiteral("other"));
    // Only a floor is set, not an exact number. The counter is captured by reference, so the
    // timers have to be finished before the test returns, which the spin above allows for.
    EXPECT_GE(redraws, 3);
}

TEST(DropPartTest, LookOfThePhases)
{
    using Case = DropPart::Phase::Case;
    // Colours are compared as resolved for a scheme, so two different ways of building one colour
    // still count as equal.
    const auto rgba = [](const Color& c, ColorScheme s = ColorScheme::Light) { return c.resolve(s); };
    EXPECT_EQ(rgba(DropPart::fill({Case::Idle, {}}, false, ColorScheme::Dark), ColorScheme::Dark),
              rgba(Color::white().opacity(0.05), ColorScheme::Dark));
    EXPECT_EQ(rgba(DropPart::fill({Case::Idle, {}}, false, ColorScheme::Light)), rgba(Color::white().opacity(0.72)));
    EXPECT_EQ(rgba(DropPart::fill({Case::Idle, {}}, true, ColorScheme::Light)), rgba(Color::primary().opacity(0.05)));
    // An off zone never highlights.
    EXPECT_EQ(rgba(DropPart::fill({Case::Off, {}}, true, ColorScheme::Light)), rgba(Color::white().opacity(0.72)));
    EXPECT_EQ(rgba(DropPart::badgeFill({Case::Off, {}}, true)), rgba(Color::primary().opacity(0.06)));
    EXPECT_EQ(rgba(DropPart::badgeFill({Case::Done, QStringLiteral("1 file")}, false)),
              rgba(Color::hue(Hue::Green).opacity(0.14)));

    // Borders: the dashed resting outline, the marching one, solid ones for the others.
    const auto marks = [](const View& border, double seconds) {
        Inspector ins(border);
        const std::vector<const Element*> drawings =
            findAll(ins.root(), [](const Element& e) { return e.kind() == Kind::Drawing; });
        EXPECT_EQ(drawings.size(), 1u);
        return drawings.empty() ? std::vector<Mark>() : drawings.front()->as<Drawing>()->draw(200, 100, seconds);
    };
    const std::vector<Mark> resting = marks(DropPart::border({Case::Idle, {}}, false, false), 1);
    ASSERT_EQ(resting.size(), 1u);
    EXPECT_EQ(resting[0].kind, Mark::Kind::Outline);
    EXPECT_EQ(resting[0].lineWidth, 1.25);
    EXPECT_EQ(resting[0].dashes, (std::vector<double>{5, 4}));
    EXPECT_EQ(resting[0].dashPhase, 0);
    const std::vector<Mark> working = marks(DropPart::border({Case::Working, {}}, false, false), 0.25);
    ASSERT_EQ(working.size(), 1u);
    EXPECT_EQ(working[0].lineWidth, 1.5);
    // The dashes of 5 and 4 repeat every 9 units and the pattern moves one repeat in half a
    // second. At 0.25 s that is half of 9, or -4.5, and at 0.5 s it is back at 0.
    EXPECT_DOUBLE_EQ(working[0].dashPhase, -4.5);
    EXPECT_DOUBLE_EQ(MarchingBorder::offset(0.5, true), 0); // the pattern repeats every half second
    // The last flag holds the dashes still: the same moment now gives phase 0 in place of -4.5.
    const std::vector<Mark> still = marks(DropPart::border({Case::Working, {}}, false, true), 0.25);
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0].dashPhase, 0);
    Inspector done(DropPart::border({Case::Done, QStringLiteral("1 file")}, false, false));
    // The done border is a plain shape and not a drawing, so marks() would find nothing in it.
    EXPECT_EQ(done.root().kind(), Kind::Shape);

    // Badges: the glyph of each phase, a spinner while working.
    Inspector targeted(DropPart::badge({Case::Targeted, {}}, 36, "tray.and.arrow.down", true, false));
    EXPECT_EQ(targeted.symbols(), QStringList({"arrow.down"}));
    Inspector failed(DropPart::badge({Case::Failed, QStringLiteral("x")}, 36, "tray.and.arrow.down", false, false));
    EXPECT_EQ(failed.symbols(), QStringList({"exclamationmark"}));
    Inspector working2(DropPart::badge({Case::Working, {}}, 36, "tray.and.arrow.down", false, false));
    // Searches the whole tree, since the spinner needn't be the badge's root element.
    EXPECT_FALSE(findAll(working2.root(), [](const Element& e) { return e.kind() == Kind::Spinner; }).empty());
}

} // namespace merrowby
