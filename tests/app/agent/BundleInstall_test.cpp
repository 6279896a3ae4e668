/*
 * Runs bundle installs from contents, files and links, with the program's approval, alert and
 * ready hooks replaced by ones that record what they get and answer from a script. A test puts
 * apps in the store, calls current() so the library takes them in, queues its answers and
 * installs. It then compares the outcome, the recorded sheets, alerts and panels, and what the
 * store or library holds. The records pile up across installs, so a test that counts them again
 * clears them first. The link tests add an HTTPS peer and a temporary folder, looked into while
 * the approval sheet is up and again afterwards.
 */
#include "app/agent/BundleInstall.h"
#include "app/mcp/ClientName.h"
#include "app/program/Program.h"
#include "app/runtime/RunningApp.h"
#include "core/shell/ApprovalView.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/core/fetch/Peer.h"

#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <deque>

namespace merrowby {
namespace {

using namespace LibraryOps;
using Kind = InstallOutcome::Kind;
using Alert = InstallServices::Alert;
using AlertAnswer = InstallServices::AlertAnswer;

// One alert as the user saw it: "title | text | buttons", with "(info)" for a success report.
QString shown(const Alert& alert)
{
    // Buttons are joined by a bare comma, so expected strings read "Update Copy,Not Now". A
    // success report ends "| OK (info)"; without the flag, a report and a failure with the same
    // words would compare equal.
    return alert.title + QStringLiteral(" | ") + alert.text + QStringLiteral(" | ") + alert.buttons.join(u',')
           + (alert.informational ? QStringLiteral(" (info)") : QString());
}

// One call of the ready hook. The id is taken as text at the time of the call, so the record
// doesn't hold on to the RunningApp.
struct Ready {
    QString id;
    QString source;
    bool asksOtherDevices;
};

// Fixture for installs without a screen: the hooks fill the public records below, and the cases'
// arrange functions change its public state from outside.
class BundleInstallTest : public Fixture {
protected:
    // The hooks capture this, and the program holding them is a member, so they don't outlive the
    // fixture. A coroutine lambda reads its captures through the stored lambda, so a hook must not
    // be replaced while one of its calls is still running.
    BundleInstallTest()
    {
        program.install.askApproval = [this](ApprovalRequest request) -> QCoro::Task<bool> {
            // Recorded before the answer, so a declined sheet counts as shown too. The allow flag
            // is read at the time of the call, which lets a test change it after construction.
            sheets.push_back(request);
            co_return allow;
        };
        program.install.alert = [this](Alert alert) -> QCoro::Task<AlertAnswer> {
            alerts.push_back(alert);
            AlertAnswer answer;
            // Scripted answers go out in the order of the alerts, whatever their buttons. A test
            // must therefore queue one for each alert up to the last it cares about: an alert with
            // one button also takes from the queue while it isn't empty.
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            } else if (alert.buttons.size() == 1) {
                // With the queue empty, a plain report is closed by its one button, so tests
                // needn't script it. A question with several buttons gets the default AlertAnswer
                // instead.
                answer.button = 0;
            }
            co_return answer;
        };
        program.install.showReady = [this](RunningApp& app, QString source, bool asks) {
            readies.push_back({app.id(), source, asks});
        };
    }

    // Call this after put(), drop() or a change of grants: it reloads the library and points the
    // program at it. Installing before the first call would leave the program without this
    // library.
    Library& current()
    {
        Library& lib = open();
        lib.reload();
        program.library = &lib;
        return lib;
    }

    // Waits for the whole install, so the records are complete when it returns. The default label
    // is the file name that the sheet, the panel and the alerts then show; no device and no offer
    // means a file opened by the user.
    InstallOutcome install(Bundles::Contents contents, const QString& label = QStringLiteral("tea.quillet"),
                           std::optional<QString> device = std::nullopt,
                           std::optional<BundleOffer> offer = std::nullopt)
    {
        return TestLoop::wait(installContents(program, std::move(contents), label, device, offer));
    }

    // The parse result is used unchecked, so the document must be valid JSON, though it may be an
    // invalid app. Files and signature stay at their defaults, which the install treats as an
    // unsigned bundle.
    static Bundles::Contents bundle(const QByteArray& document)
    {
        Bundles::Contents contents;
        contents.app = *JSONValue::parse(document);
        return contents;
    }

    // Removes the app's folder behind the library's back, so current() has to follow before the
    // next install. An id that has no folder is fine.
    void drop(const QString& id) const { QDir(store.root + QStringLiteral("/apps/") + id).removeRecursively(); }

    QStringList alertTexts() const
    {
        QStringList out;
        for (const Alert& alert : alerts)
            out.append(shown(alert));
        return out;
    }

public:
    Program program;
    bool allow = true;
    std::vector<ApprovalRequest> sheets;
    std::vector<Alert> alerts;
    // Taken from the front; the button is an index into the alert's buttons, and the second value
    // is the text typed into its field, if it has one.
    std::deque<AlertAnswer> answers;
    std::vector<Ready> readies;
};

const QByteArray tea = document(QStringLiteral("tea"), R"("permissions": ["notify"])");
// Same id and permissions as tea, with a description added. An update to it asks for no new
// approval, and the description tells whether the update took place.
const QByteArray teaTwo = document(QStringLiteral("tea"), R"("permissions": ["notify"], "description": "two")");

TEST_F(BundleInstallTest, ANewAppIsApprovedAsTheFileItCameFromAndGetsTheReadyPanel)
{
    current();
    Bundles::Contents contents = bundle(tea);
    contents.files.insert(QStringLiteral("assets/notes.txt"), "brew for 3 min\n");
    // The length is given because the bytes hold a zero, at which a plain literal would end. 0xff
    // can't start UTF-8 text, so this file has to travel as base64.
    contents.files.insert(QStringLiteral("assets/raw.png"), QByteArray("\xff\xfe\x00\x01", 4));
    const JSONValue arguments = BundleInstall::arguments(contents.app, contents);
    // Text travels as text, other bytes as base64; no kind, and the sheet waits.
    EXPECT_EQ(arguments["files"]["assets/notes.txt"], JSONValue("brew for 3 min\n"));
    // The bytes ff fe 00 give "//4A" and the lone 01 gives "AQ==".
    EXPECT_EQ(arguments["files"]["assets/raw.png"], json(R"({"base64": "//4AAQ=="})"));
    EXPECT_EQ(arguments["wait"], JSONValue(true));
    EXPECT_FALSE(arguments.member(QStringLiteral("kind")));
    EXPECT_FALSE(arguments.member(QStringLiteral("icon_image")));

    const InstallOutcome outcome = install(contents);
    EXPECT_EQ(outcome.kind, Kind::Installed);
    EXPECT_EQ(outcome.id, QStringLiteral("tea"));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].from, QStringLiteral("the file tea.quillet · not from the Directory"));
    ASSERT_EQ(readies.size(), 1u);
    EXPECT_EQ(readies[0].id, QStringLiteral("tea"));
    EXPECT_EQ(readies[0].source, QStringLiteral("tea.quillet"));
    // A bundle from a file leaves open whether the user's other devices should have the app too,
    // so the panel asks.
    EXPECT_TRUE(readies[0].asksOtherDevices);
    EXPECT_TRUE(alerts.empty()) << qPrintable(alertTexts().join(u'\n'));
    const std::optional<GrantRecord> grant = store.grants(QStringLiteral("tea"));
    ASSERT_TRUE(grant);
    // The grant remembers how the app arrived. An agent's install is recorded as "agent:" and its
    // id instead, which later decides whether that agent may update without a question.
    EXPECT_EQ(grant->via, QStringLiteral("file"));
    EXPECT_TRUE(grant->files.contains(QStringLiteral("assets/raw.png")));
}

TEST_F(BundleInstallTest, WhereTheBundleCameFromNamesTheSheetAndThePanel)
{
    // The sheet's text holds the source and, after the dot, how far it is vouched for; the panel
    // names the source alone. The panel's question is left out when the bundle came from one of
    // the user's own devices.
    struct Case {
        const char* name;
        Signatures::Status signature;
        std::optional<QString> device;
        const char* sheet;
        const char* panel;
        bool asks;
    };
    const Signatures::Status verified = Signatures::Status::verified("gallery-1", "apps.example.org");
    const std::vector<Case> cases = {
        {"signed", verified, std::nullopt, "the Merrowby Directory (apps.example.org) · Verified Directory app",
         "the Merrowby Directory (apps.example.org)", true},
        {"device",
         {},
         QStringLiteral("Ann's laptop"),
         "Ann's laptop, one of your devices · not from the Directory",
         "Ann's laptop",
         false},
        {"file", {}, std::nullopt, "the file tea.quillet · not from the Directory", "tea.quillet", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An app left by the case before would turn this install into the question about updating
        // it, so the folder goes first and current() then reloads.
        drop(QStringLiteral("tea"));
        current();
        sheets.clear();
        readies.clear();
        Bundles::Contents contents = bundle(tea);
        contents.signature = c.signature;
        EXPECT_EQ(install(contents, QStringLiteral("tea.quillet"), c.device).kind, Kind::Installed);
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0].from, QString::fromUtf8(c.sheet));
        // The verified source is a field of its own, set from the signature's host. The device and
        // file cases must leave it empty, even though their text names a source.
        EXPECT_EQ(sheets[0].verifiedSource, c.signature.state == Signatures::Status::State::Verified
                                                ? std::optional<QString>(QStringLiteral("apps.example.org"))
                                                : std::nullopt);
        ASSERT_EQ(readies.size(), 1u);
        EXPECT_EQ(readies[0].source, QString::fromUtf8(c.panel));
        EXPECT_EQ(readies[0].asksOtherDevices, c.asks);
    }
}

TEST_F(BundleInstallTest, AnInstalledIdAsksUpdateCopyOrCancel)
{
    struct Case {
        const char* name;
        // For the first question 0 is Update, 1 is Install as a Copy, 2 is Cancel, and no button
        // means the alert was closed. For the copy's name 0 is Install Copy and 1 is Cancel, with
        // the typed name beside it.
        std::vector<AlertAnswer> answers;
        Kind kind;
        const char* id;       // the outcome's
        const char* copyName; // the installed copy's name, when one is made
        QStringList reports;  // after the question (and the copy name's question)
    };
    const QString question = QStringLiteral(
        "App tea is already installed | Update it with this file (its settings and data stay), or install this file as "
        "a separate copy. | Update,Install as a Copy,Cancel");
    // In the copy case the id is built from the old id and the typed name: "Café Notes!" loses its
    // accent, capitals and "!", and its space becomes a hyphen, giving "tea-cafe-notes". The app's
    // shown name keeps the text as typed. Cancelling at the second question declines the whole
    // install, even with a name in the field.
    const std::vector<Case> cases = {
        {"update",
         {{0, {}}},
         Kind::Updated,
         "tea",
         nullptr,
         {QStringLiteral("App tea is updated | Its settings and data are kept. | OK (info)")}},
        {"copy",
         {{1, {}}, {0, QStringLiteral("Café Notes!")}},
         Kind::Installed,
         "tea-cafe-notes",
         "App tea (Café Notes!)",
         {}},
        {"copy name cancelled", {{1, {}}, {1, QStringLiteral("x")}}, Kind::Declined, "", nullptr, {}},
        {"cancel", {{2, {}}}, Kind::Declined, "", nullptr, {}},
        {"closed", {{std::nullopt, {}}}, Kind::Declined, "", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what earlier cases did: the copy is removed and the first document is written
        // back over an update. Both come before current(), which then sees the same start for each
        // case.
        drop(QStringLiteral("tea-cafe-notes"));
        put(QStringLiteral("tea"), tea);
        current();
        alerts.clear();
        readies.clear();
        answers.assign(c.answers.begin(), c.answers.end());
        const InstallOutcome outcome = install(bundle(teaTwo));
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.id, QString::fromUtf8(c.id));
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(shown(alerts[0]), question);
        // Skips the questions so that the reports remain. The copy case has two alerts, the
        // question and the name, so mid(2) leaves nothing; the update case also has two, the
        // question and the report, so mid(1) leaves the report.
        QStringList after = alertTexts().mid(c.answers.size() > 1 && c.answers[0].button == 1 ? 2 : 1);
        EXPECT_EQ(after, c.reports);
        if (c.answers.size() > 1) {
            EXPECT_EQ(alerts[1].title, QStringLiteral("Name this copy of App tea"));
            EXPECT_EQ(alerts[1].buttons, (QStringList{"Install Copy", "Cancel"}));
            EXPECT_TRUE(alerts[1].field);
        }
        const std::optional<QByteArray> installed = store.document(QStringLiteral("tea"));
        ASSERT_TRUE(installed);
        // The description is found in teaTwo alone, so its presence in the installed document must
        // match an Updated outcome. Copying, cancelling and closing leave the original as it was.
        EXPECT_EQ(JSONValue::parse(*installed)->member(QStringLiteral("description")) != nullptr,
                  c.kind == Kind::Updated);
        if (c.copyName) {
            RunningApp* copy = library->app(QString::fromUtf8(c.id));
            ASSERT_TRUE(copy);
            // The copy carries its own name and points back to the original through copy_of, which
            // is how a later update of tea can find it.
            EXPECT_EQ(copy->document()["name"], JSONValue(QString::fromUtf8(c.copyName)));
            EXPECT_EQ(copy->document()["copy_of"], JSONValue("tea"));
            ASSERT_EQ(readies.size(), 1u);
        } else {
            EXPECT_FALSE(library->app(QStringLiteral("tea-cafe-notes")));
        }
    }
}

TEST_F(BundleInstallTest, RefusalsAreToldOnceAndInstallNothing)
{
    struct Case {
        const char* name;
        Bundles::Contents contents;
        // Gets the fixture as an argument, so a case can change its hooks or answers just before
        // the install.
        std::function<void(BundleInstallTest&)> arrange;
        Kind kind;
        QString alert; // "" when none is shown
        bool sheet;
    };
    Bundles::Contents broken = bundle(tea);
    // The signature's own message becomes the start of the alert, with a full stop and the advice
    // added. The bundle is refused before a sheet goes up.
    broken.signature = {
        Signatures::Status::State::Invalid, {}, {}, QStringLiteral("The signature doesn't match the files")};
    const std::vector<Case> cases = {
        {"broken signature", broken, [](BundleInstallTest&) {}, Kind::Failed,
         QStringLiteral(
             "tea.quillet can't be installed | The signature doesn't match the files. Get the app again from "
             "where you found it. | OK"),
         false},
        {"declined on the sheet",
         bundle(tea),
         [](BundleInstallTest& test) { test.allow = false; },
         Kind::Declined,
         {},
         true},
        // Nowhere to ask for approval: the install path's own sentence is passed on.
        {"no screen", bundle(tea), [](BundleInstallTest& test) { test.program.install.askApproval = nullptr; },
         Kind::Failed,
         QStringLiteral(
             "Couldn't install tea.quillet | Merrowby runs without a screen here, so the user can't be asked "
             "to approve 'tea'. Nothing was installed. | OK"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BundleInstallTest& test = *this;
        current();
        alerts.clear();
        sheets.clear();
        c.arrange(test);
        EXPECT_EQ(install(c.contents).kind, c.kind);
        // A user who declined on the sheet knows the outcome already, so that case expects no
        // alert, while both failures expect exactly one.
        EXPECT_EQ(alertTexts(), c.alert.isEmpty() ? QStringList{} : QStringList{c.alert});
        EXPECT_EQ(sheets.size(), c.sheet ? 1u : 0u);
        EXPECT_FALSE(store.document(QStringLiteral("tea")));
        EXPECT_TRUE(readies.empty());
        // Puts back whatever arrange changed. Without it, a declined case would make the next one
        // decline too, and "no screen" would leave an empty hook for any case added after it.
        allow = true;
        program.install.askApproval = [this](ApprovalRequest request) -> QCoro::Task<bool> {
            sheets.push_back(request);
            co_return allow;
        };
    }
}

TEST_F(BundleInstallTest, AnInvalidDocumentListsFiveIssuesAndAnOfferCarriesThemAll)
{
    current();
    // Seven unknown permissions: seven findings.
    const QByteArray bad =
        document(QStringLiteral("bad"), R"("permissions": ["a1", "a2", "a3", "a4", "a5", "a6", "a7"])");
    const InstallOutcome plain = install(bundle(bad), QStringLiteral("bad.quillet"));
    EXPECT_EQ(plain.kind, Kind::Failed);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("bad.quillet isn't a valid app for this Merrowby"));
    // Seven findings are cut to five lines for the user, each starting with the path of the value
    // at fault, as in "permissions[0]: ".
    const QStringList lines = alerts[0].text.split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("permissions[0]: "))) << qPrintable(lines[0]);

    alerts.clear();
    const InstallOutcome offered = install(bundle(bad), QStringLiteral("bad"), std::nullopt,
                                           BundleOffer{QStringLiteral("Claude"), std::nullopt, {}});
    // The same document is Failed when it comes from a file but Invalid when an agent offers it.
    // The outcome then carries the full list of issues for the agent, while the user still gets
    // one alert, with a last paragraph saying who is told.
    EXPECT_EQ(offered.kind, Kind::Invalid);
    EXPECT_GE(offered.issues.size(), 7u);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].text.endsWith(QStringLiteral("\n\nClaude is told why, so it can fix it.")));
    EXPECT_TRUE(sheets.empty());
}

TEST_F(BundleInstallTest, TheAgentThatInstalledAnAppUpdatesItWithoutAQuestion)
{
    put(QStringLiteral("tea"), tea);
    // The grant's via is "agent:" and the same id that the first offer carries as its second
    // value. That match lets the update go through without a question; the second offer's id
    // differs, so it gets the question a file would.
    GrantRecord grant = approval(tea);
    grant.via = QStringLiteral("agent:claude-1");
    store.saveGrants(QStringLiteral("tea"), grant);
    current();
    const InstallOutcome same =
        install(bundle(teaTwo), QStringLiteral("tea"), std::nullopt,
                BundleOffer{QStringLiteral("Claude"), QStringLiteral("claude-1"), QStringLiteral("Claude")});
    EXPECT_EQ(same.kind, Kind::Updated);
    EXPECT_TRUE(alerts.empty()) << qPrintable(alertTexts().join(u'\n'));

    // Another agent is asked about as a file is.
    answers.push_back({2, {}});
    const InstallOutcome other =
        install(bundle(tea), QStringLiteral("tea"), std::nullopt,
                BundleOffer{QStringLiteral("Other"), QStringLiteral("other-2"), QStringLiteral("Other")});
    EXPECT_EQ(other.kind, Kind::Declined);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("App tea is already installed"));
}

TEST_F(BundleInstallTest, AnUpdateIsOfferedToTheCopiesThatDifferFromIt)
{
    const JSONValue teaDocument = *JSONValue::parse(teaTwo);
    put(QStringLiteral("tea"), tea);
    // Made from the first document, so it lacks the description and differs from what the update
    // would make of it.
    const QByteArray work = Bundles::copy(*JSONValue::parse(tea), QStringLiteral("work"), {}).encoded();
    put(QStringLiteral("tea-work"), work);
    // A copy that already is what the update would make it.
    const QByteArray home =
        Bundles::asCopy(teaDocument, Bundles::copy(teaDocument, QStringLiteral("home"), {})).encoded();
    put(QStringLiteral("tea-home"), home);
    current();
    // The first 0 chooses Update for the app itself, the second Update Copy for its copies.
    answers = {{0, {}}, {0, {}}};
    EXPECT_EQ(install(bundle(teaTwo)).kind, Kind::Updated);
    ASSERT_GE(alerts.size(), 2u);
    // The up-to-date copy is left out: the text speaks of one copy and names "App tea (work)"
    // alone.
    EXPECT_EQ(shown(alerts[1]), QStringLiteral("Also update the copy of App tea? | App tea (work). Each keeps its own "
                                               "name, settings and data, and asks first if it can do more than "
                                               "before. | Update Copy,Not Now"));
    RunningApp* copy = library->app(QStringLiteral("tea-work"));
    ASSERT_TRUE(copy);
    // The copy takes the new content but keeps its own name and its copy_of. Losing copy_of would
    // cut it off from later offers like this one.
    EXPECT_EQ(copy->document()["description"], JSONValue("two"));
    EXPECT_EQ(copy->document()["name"], JSONValue("App tea (work)"));
    EXPECT_EQ(copy->document()["copy_of"], JSONValue("tea"));
}

// A bundle of the document as its bytes, zipped or as the single JSON form.
QByteArray packed(const QByteArray& document, bool json)
{
    // Exported with no files beside the document, so both forms hold the same app and differ in
    // their packing.
    const Result<Bundles::Files> exported =
        Bundles::exportApp(document, {}, std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(exported.ok());
    if (json)
        return *Bundles::json(*exported);
    return Bundles::zip(*exported, QStringLiteral("tea"));
}

QString installLink(const QString& address)
{
    // The address is encoded before it goes into the query, as it can have a query of its own. In
    // "download?file=tea.json.bin&type=Application/JSON" a bare "&" would end the url item and
    // make type an item of the link.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(address)));
    return QStringLiteral("merrowby://install?") + query.toString(QUrl::FullyEncoded);
}

TEST_F(BundleInstallTest, OpenedFilesInstallOrSayWhyTheyDoNot)
{
    current();
    const QString zipPath = temp.filePath(QStringLiteral("tea.quillet"));
    const QString jsonPath = temp.filePath(QStringLiteral("Tea Timer.quillet.json"));
    const QString notBundle = temp.filePath(QStringLiteral("notes.quillet"));
    for (const auto& [path, bytes] : {std::pair{zipPath, packed(tea, false)}, std::pair{jsonPath, packed(tea, true)},
                                      std::pair{notBundle, QByteArray("not a zip")}}) {
        // The file is closed at the end of each round, so its bytes are on disk before an install
        // reads them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    TestLoop::wait(installFromFile(program, notBundle));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Couldn't open notes.quillet"));
    // The reader's reason isn't pinned to exact words, just that the user gets one.
    EXPECT_FALSE(alerts[0].text.isEmpty());

    alerts.clear();
    TestLoop::wait(installFromFile(program, jsonPath));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].from, QStringLiteral("the file Tea Timer.quillet.json · not from the Directory"));
    EXPECT_TRUE(library->app(QStringLiteral("tea")));
    EXPECT_EQ(readies.size(), 1u);

    // The zip form of the same id asks before it updates.
    answers.push_back({0, {}});
    TestLoop::wait(installFromFile(program, zipPath, QStringLiteral("Tea")));
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts[0].title, QStringLiteral("App tea is already installed"));
    EXPECT_EQ(alerts.back().title, QStringLiteral("App tea is updated"));
}

// Adds downloads over HTTPS from a local peer, and an approval hook that also notes what lies in
// the temporary folder while the install is waiting for the user.
class InstallLinkTest : public BundleInstallTest {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so nothing below it works with a
        // half-built peer or download.
        if (!peer.ready())
            GTEST_SKIP() << "the HTTPS peer didn't start";
        current();
        download.session = peer.session();
        download.installHosts = {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")};
        // A folder of its own inside the fixture's, so whatever is found there was left by a
        // download of this test.
        download.temporaryRoot = temp.filePath(QStringLiteral("tmp"));
        QDir().mkpath(download.temporaryRoot);
        // What the download left where it was installed from, seen while the sheet is up.
        program.install.askApproval = [this](ApprovalRequest request) -> QCoro::Task<bool> {
            sheets.push_back(request);
            for (const QFileInfo& entry :
                 QDir(download.temporaryRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                seenFolders.append(entry.fileName());
                // QFile::Permissions keeps one hex digit each for owner, user, group and others,
                // so 0x7777 keeps all four. A folder open to its owner alone gives 0x7700; any
                // right for group or others would show in the lower digits.
                folderModes.append(entry.permissions() & 0x7777);
                for (const QFileInfo& file : QDir(entry.filePath()).entryInfoList(QDir::Files))
                    seenFiles.append(file.fileName());
            }
            co_return allow;
        };
    }

    QStringList leftOver() const
    {
        // Hidden entries count as well, so a partial download under a dotted name would be
        // noticed.
        return QDir(download.temporaryRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    Peer peer;
    LinkDownload download;
    // Filled when a sheet goes up and not cleared, so an update that needs no approval adds
    // nothing to these lists.
    QStringList seenFolders;
    QStringList seenFiles;
    QList<int> folderModes;
};

TEST_F(InstallLinkTest, RefusedLinksAndDownloadsSayWhyAndLeaveNothing)
{
    peer.put(QStringLiteral("tea.quillet"), packed(tea, false));
    const QString other = peer.url(QStringLiteral("/file/tea.quillet"), false, QStringLiteral("127.0.0.2"));
    struct Case {
        const char* name;
        QString link;
        // An empty text or "*" accepts any reason as long as there is one; other texts are
        // compared whole, except "Couldn't open", which selects the check of that title.
        QString text; // of the one alert, titled "Can't install from this link" unless it starts "Couldn't open"
    };
    const std::vector<Case> cases = {
        {"host not allowed", installLink(other), {}},
        {"plain http", installLink(QStringLiteral("http://127.0.0.1/tea.quillet")), {}},
        {"redirect off the allowed hosts",
         installLink(peer.url(QStringLiteral("/redirect?to=") + QUrl::toPercentEncoding(other))),
         QStringLiteral("127.0.0.1 redirected to 127.0.0.2, which isn't an allowed install host")},
        {"not found", installLink(peer.url(QStringLiteral("/file/gone.quillet"))),
         QStringLiteral("The server answered HTTP 404")},
        {"over 5 MiB", installLink(peer.url(QStringLiteral("/size/5242881"))), QStringLiteral("The app is over 5 MB")},
        // Exactly 5 MiB is taken: the reader then says it isn't a bundle.
        {"exactly 5 MiB", installLink(peer.url(QStringLiteral("/size/5242880"))), QStringLiteral("Couldn't open")},
        {"aborted", installLink(peer.url(QStringLiteral("/liar"))), QStringLiteral("*")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        TestLoop::wait(installFromLink(program, c.link, download));
        ASSERT_EQ(alerts.size(), 1u) << qPrintable(alertTexts().join(u'\n'));
        if (c.text.startsWith(QStringLiteral("Couldn't open"))) {
            // The name in the title is the last part of the address "/size/5242880". That number
            // is 5 × 1024 × 1024, the largest size taken; one byte more is refused as over 5 MB.
            EXPECT_EQ(alerts[0].title, QStringLiteral("Couldn't open 5242880"));
        } else {
            EXPECT_EQ(alerts[0].title, QStringLiteral("Can't install from this link"));
            EXPECT_FALSE(alerts[0].text.isEmpty());
            if (!c.text.isEmpty() && c.text != QStringLiteral("*")) {
                EXPECT_EQ(alerts[0].text, c.text);
            }
        }
        EXPECT_TRUE(sheets.empty());
        EXPECT_TRUE(leftOver().isEmpty()) << qPrintable(leftOver().join(u' '));
    }
    // Refused links never reached the peer.
    EXPECT_EQ(peer.hits(QStringLiteral("tea.quillet")), 0);
    EXPECT_FALSE(store.document(QStringLiteral("tea")));
}

TEST_F(InstallLinkTest, ADownloadInstallsFromAPrivateFolderUnderTheAddressName)
{
    peer.put(QStringLiteral("tea.json.bin"), packed(tea, true));
    // JSON named by its Content-Type, in any case, from a ".../download" address on localhost.
    const QString address = peer.url(QStringLiteral("/as/tea-timer/download?file=tea.json.bin&type=Application/JSON"),
                                     false, QStringLiteral("localhost"));
    TestLoop::wait(installFromLink(program, installLink(address), download));
    EXPECT_TRUE(alerts.empty()) << qPrintable(alertTexts().join(u'\n'));
    ASSERT_EQ(sheets.size(), 1u);
    // The address ends in "download", so the part before it names the app and ".quillet" is added.
    // The peer's own name for the file plays no part.
    EXPECT_EQ(sheets[0].from, QStringLiteral("the file tea-timer.quillet · not from the Directory"));
    ASSERT_EQ(seenFolders.size(), 1);
    EXPECT_EQ(folderModes[0], int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                  | QFile::WriteUser | QFile::ExeUser));
    ASSERT_EQ(seenFiles.size(), 1);
    // The file on disk ends in ".quillet.json" so that it is read as JSON, while the sheet and
    // panel show the name from the address without that ending.
    EXPECT_TRUE(seenFiles[0].endsWith(QStringLiteral(".quillet.json")));
    EXPECT_TRUE(library->app(QStringLiteral("tea")));
    ASSERT_EQ(readies.size(), 1u);
    EXPECT_EQ(readies[0].source, QStringLiteral("tea-timer.quillet"));
    // Seen with a file in it while the sheet was up, the folder must be gone once the install has
    // ended.
    EXPECT_TRUE(leftOver().isEmpty());

    // A redirect to another allowed host is followed, and the zip form reads as a zip. (The
    // update asks for nothing new, so no sheet goes up.)
    peer.put(QStringLiteral("tea.quillet"), packed(teaTwo, false));
    // The app is installed by now, so the download meets the update question; 0 chooses Update.
    answers.push_back({0, {}});
    const QString zipped = peer.url(QStringLiteral("/file/tea.quillet"), true, QStringLiteral("localhost"));
    TestLoop::wait(installFromLink(
        program, installLink(peer.url(QStringLiteral("/redirect?to=") + QUrl::toPercentEncoding(zipped))), download));
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().title, QStringLiteral("App tea is updated"));
    EXPECT_EQ(library->app(QStringLiteral("tea"))->document()["description"], JSONValue("two"));
    EXPECT_TRUE(leftOver().isEmpty());
}

// Checks the name and the form apart from any install. The two are decided separately:
// "x/download" sent as JSON is still named "x.quillet".
TEST(InstallNames, DownloadsAreNamedAndTypedByTheirAddress)
{
    struct Case {
        const char* address;
        const char* type;
        const char* name;
        bool json;
    };
    const std::vector<Case> cases = {
        {"https://a.example/apps/tea.quillet", "application/octet-stream", "tea.quillet", false},
        {"https://a.example/apps/tea/download", "application/zip", "tea.quillet", false},
        {"https://a.example/apps/tea.quillet.json", "", "tea.quillet.json", true},
        {"https://a.example/x/download", "TEXT/JSON; charset=utf-8", "x.quillet", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl url(QString::fromUtf8(c.address));
        EXPECT_EQ(BundleInstall::downloadName(url), QString::fromUtf8(c.name));
        // Either sign is enough for JSON: the ".json" ending with an empty type, or a JSON type
        // whatever its capitals and with a charset after it. A zip or plain byte type with neither
        // is read as a zip.
        EXPECT_EQ(BundleInstall::isJSONDownload(url, c.type), c.json);
    }
}

} // namespace
} // namespace merrowby
