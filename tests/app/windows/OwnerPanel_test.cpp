// The check that it's the device's owner in the real panel on Xvfb and openbox, answered with
// xdotool as a person would (ctest's owner_check_x11): the password checked through pam_wrapper's
// fake users (pam_matrix, with a file of the test's own), the finger through a fake fprintd
// (tests/scripts/fprintd.py) on a bus of the test's own. Pictures of the panel go to
// MERROWBY_PNG_DIR.

#include "app/windows/OwnerPanel.h"
#include "core/async/ActionErrors.h"
#include "core/services/AuthService.h"
#include "tests/app/TestBus.h"
#include "tests/app/TestGui.h"
#include "tests/app/system/FakeFprintd.h"
#include "tests/app/windows/QuestionPanels.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using QuestionPanels::itemsOf;
using TestGui::waitFor;

// The words the panel draws, top to bottom; its symbols (the icon font's glyphs) left out.
QStringList texts(QQuickWindow* window)
{
    QStringList words;
    for (const QString& text : QuestionPanels::texts(window))
        if (!(text.size() == 1 && text[0].unicode() >= 0xE000 && text[0].unicode() <= 0xF8FF))
            words << text;
    return words;
}

const QString password = QStringLiteral("hunter2");

// Everything the program logged while a test ran.
QStringList& logged()
{
    static QStringList lines;
    return lines;
}

void keep(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged() << message;
}

// One check under way: its answer, or its failure, once it came.
struct Confirming {
    Confirming(std::shared_ptr<AuthService> check, QString reason) : task(run(std::move(check), std::move(reason))) {}
    // A test that stopped halfway cancels its panel: the check ends before what it writes to goes.
    ~Confirming()
    {
        if (!done && OwnerPanel::shown())
            OwnerPanel::shown()->cancel();
        waitFor([this] { return done; }, 30000);
    }
    QCoro::Task<void> run(std::shared_ptr<AuthService> check, QString reason)
    {
        try {
            confirmed = co_await check->confirm(std::move(reason));
        } catch (const ActionFailure& failure) {
            this->failure = failure.message;
        }
        done = true;
    }
    bool settle()
    {
        return waitFor([this] { return done; }, 30000);
    }

    bool done = false;
    std::optional<bool> confirmed;
    std::optional<QString> failure;
    QCoro::Task<void> task;
};

// The check of one app's runs, asking for `user`'s password, without a reader.
std::shared_ptr<AuthService> passwordCheck(const QString& user)
{
    return OwnerPanel::service(QStringLiteral("Front Door"), OwnerPanel::Checks{std::nullopt, user}, nullptr, {});
}

// A check that can't be made fails at once with its reason, before any panel shows (and so
// before anyone types a password).
void expectFailsBeforeAsking(const QString& user, const QString& failure)
{
    Confirming confirming(passwordCheck(user), QStringLiteral("Unlock the front door?"));
    ASSERT_TRUE(waitFor([&] { return confirming.done || OwnerPanel::shown(); }, 30000));
    EXPECT_EQ(OwnerPanel::shown(), nullptr) << "a panel showed";
    ASSERT_TRUE(confirming.settle());
    EXPECT_EQ(confirming.confirmed, std::nullopt);
    EXPECT_EQ(confirming.failure, std::optional<QString>(failure));
}

class OwnerPanelDesktop : public TestGui::Suite<OwnerPanelDesktop> {
public:
    static bool wanted()
    {
        return TestGui::onDesktop("MERROWBY_DESKTOP_TEST") && qEnvironmentVariable("PAM_WRAPPER") == u"1";
    }
    static constexpr const char* needs = "runs on the desktop session under pam_wrapper (ctest owner_check_x11)";

    // The reader's status, as it sends it once touched.
    void touch(const QString& status) { ASSERT_TRUE(fprintd.touch(status, status != u"verify-retry-scan")); }

protected:
    void SetUp() override
    {
        TestGui::Suite<OwnerPanelDesktop>::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(connection.isConnected());
        QFile users(folder.filePath(QStringLiteral("passdb")));
        ASSERT_TRUE(users.open(QIODevice::WriteOnly));
        users.write(
            (PasswordCheck::currentUser() + QStringLiteral(":") + password + QStringLiteral(":merrowby\n")).toUtf8());
        users.close();
        qputenv("PAM_MATRIX_PASSWD", QFile::encodeName(users.fileName()));
        logged().clear();
        previous = qInstallMessageHandler(&keep);
        listening = true;
    }
    void TearDown() override
    {
        if (OwnerPanel* left = OwnerPanel::shown())
            left->cancel();
        waitFor([] { return !OwnerPanel::shown(); });
        if (listening) {
            qInstallMessageHandler(previous);
            // Nothing the program said holds the password.
            for (const QString& line : logged())
                EXPECT_FALSE(line.contains(password)) << qPrintable(line);
        }
        fprintd.stop();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    void startReader(const QString& parameters = {})
    {
        ASSERT_TRUE(fprintd.start(parameters)) << "the fake fprintd didn't start";
    }
    // The check of the app's runs: with the test's fprintd when `reader`, else with none.
    std::shared_ptr<AuthService> check(bool reader)
    {
        return OwnerPanel::service(
            QStringLiteral("Front Door"),
            OwnerPanel::Checks{reader ? std::optional<QDBusConnection>(connection) : std::nullopt,
                               PasswordCheck::currentUser()},
            nullptr, {});
    }
    // The panel once it is on screen with the keyboard, as the person finds it.
    QQuickWindow* shownPanel()
    {
        QQuickWindow* window = nullptr;
        waitFor(
            [&] {
                OwnerPanel* panel = OwnerPanel::shown();
                window = panel ? panel->window() : nullptr;
                return window && window->isExposed() && QGuiApplication::focusWindow() == window;
            },
            10000);
        return window;
    }
    bool showing(const QString& text)
    {
        return waitFor([&] {
            OwnerPanel* panel = OwnerPanel::shown();
            return panel && panel->window() && texts(panel->window()).contains(text);
        });
    }
    bool readerCalled(const char* method, int times = 1) const { return fprintd.waitForCalls(method, times); }
    // Types into the window that has the keyboard, then presses the key.
    static void type(const QString& text)
    {
        TestGui::run("xdotool", {"type", "--delay", "30", text});
        TestGui::wait(100);
    }
    static void press(const QString& key)
    {
        TestGui::run("xdotool", {"key", "--clearmodifiers", key});
        TestGui::wait(100);
    }
    static void shot(QQuickWindow* window, const QString& name)
    {
        const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        TestGui::run("import", {"-window", QString::number(window->winId()), QDir(dir).filePath(name)});
    }
    static QQuickItem* field(QQuickWindow* window)
    {
        for (QQuickItem* item : itemsOf(window))
            if (item->inherits("QQuickTextInput"))
                return item;
        return nullptr;
    }

    QTemporaryDir folder;
    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("owner-panel-test-%1").arg(++count));
    FakeFprintd fprintd{connection, bus.address};
    QtMessageHandler previous = nullptr;
    bool listening = false;
    static inline int count = 0;
};

} // namespace

// Without a reader the panel asks for the password at once and has the keyboard: typed, then
// Return, and the owner is confirmed.
TEST_F(OwnerPanelDesktop, ThePasswordTypedAndReturnConfirms)
{
    Confirming confirming(check(false), QStringLiteral("Unlock the front door?"));
    QQuickWindow* window = shownPanel();
    ASSERT_NE(window, nullptr) << "the panel didn't show with the keyboard";
    EXPECT_EQ(window->title(), "Merrowby");
    EXPECT_EQ(texts(window), (QStringList{"Merrowby", "Asked by Front Door", "Unlock the front door?",
                                          "Type your password to confirm it's you.", "Password", "Cancel", "OK"}));
    ASSERT_NE(field(window), nullptr);
    EXPECT_TRUE(field(window)->hasActiveFocus());
    type(password);
    // Drawn as bullets, never as the password.
    const QString drawn = field(window)->property("displayText").toString();
    EXPECT_EQ(drawn.size(), password.size());
    EXPECT_FALSE(drawn.contains(QStringLiteral("hunter")));
    shot(window, "owner-password.png");
    // Tab reaches the buttons, which show the focus ring; a click brings the keyboard back to the
    // field, what was typed kept.
    press("Tab");
    EXPECT_FALSE(field(window)->hasActiveFocus());
    shot(window, "owner-tab-cancel.png");
    QQuickItem* box = field(window);
    TestGui::pointTo(window->mapToGlobal(box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint()));
    TestGui::run("xdotool", {"click", "1"});
    ASSERT_TRUE(waitFor([&] { return field(window)->hasActiveFocus(); }));
    press("Return");
    ASSERT_TRUE(confirming.settle());
    EXPECT_EQ(confirming.confirmed, std::optional<bool>(true));
    EXPECT_EQ(confirming.failure, std::nullopt);
    EXPECT_TRUE(waitFor([] { return !OwnerPanel::shown(); }));
}

// A wrong password empties the field and says so; the right one then confirms. Three wrong ones
// answer no.
TEST_F(OwnerPanelDesktop, AWrongPasswordMayBeTriedAgainThreeTimesInAll)
{
    {
        Confirming confirming(check(false), QStringLiteral("Unlock the front door?"));
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        type(QStringLiteral("hunter3"));
        press("Return");
        ASSERT_TRUE(showing(OwnerCheckView::wrongPassword));
        ASSERT_TRUE(waitFor([&] { return field(window) && field(window)->hasActiveFocus(); }));
        EXPECT_TRUE(field(window)->property("text").toString().isEmpty());
        shot(window, "owner-wrong-password.png");
        type(password);
        press("Return");
        ASSERT_TRUE(confirming.settle());
        EXPECT_EQ(confirming.confirmed, std::optional<bool>(true));
    }
    {
        Confirming confirming(check(false), QStringLiteral("Unlock the front door?"));
        for (int wrong = 1; wrong <= OwnerPanel::passwordTries; ++wrong) {
            SCOPED_TRACE(wrong);
            QQuickWindow* window = shownPanel();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(waitFor([&] { return field(window) && field(window)->hasActiveFocus(); }));
            type(QStringLiteral("letmein"));
            press("Return");
            if (wrong < OwnerPanel::passwordTries) {
                ASSERT_TRUE(waitFor([&] { return OwnerPanel::shown() && OwnerPanel::shown()->note(); }, 30000));
                EXPECT_FALSE(confirming.done);
            }
        }
        ASSERT_TRUE(confirming.settle());
        EXPECT_EQ(confirming.confirmed, std::optional<bool>(false));
        EXPECT_EQ(confirming.failure, std::nullopt);
    }
}

// Escape, Cancel and the window closed all answer no, whatever was typed.
TEST_F(OwnerPanelDesktop, EscapeCancelAndClosingAnswerNo)
{
    const struct {
        const char* label;
        std::function<void(QQuickWindow*)> act;
    } cases[] = {
        {"Escape", [](QQuickWindow*) { press("Escape"); }},
        {"Cancel",
         [](QQuickWindow*) {
             ASSERT_TRUE(OwnerPanel::shown());
             OwnerPanel::shown()->cancel();
         }},
        {"closed", [](QQuickWindow* window) { window->close(); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        Confirming confirming(check(false), QString());
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        // Without a question of its own the check asks its own.
        EXPECT_TRUE(texts(window).contains("Confirm it's you"));
        type(password);
        each.act(window);
        ASSERT_TRUE(confirming.settle());
        EXPECT_EQ(confirming.confirmed, std::optional<bool>(false));
        EXPECT_TRUE(waitFor([] { return !OwnerPanel::shown(); }));
    }
}

// With a finger enrolled the panel asks for it: a match confirms; a finger it doesn't know, or a
// reader that fails, hands over to the password, as "Use Password" (Return) does; the reader is
// let go each time.
TEST_F(OwnerPanelDesktop, TheFingerConfirmsOrHandsOverToThePassword)
{
    startReader();
    {
        Confirming confirming(check(true), QStringLiteral("Unlock the front door?"));
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(texts(window), (QStringList{"Merrowby", "Asked by Front Door", "Unlock the front door?",
                                              "Put your finger on the fingerprint reader.", "Cancel", "Use Password"}));
        EXPECT_EQ(field(window), nullptr);
        ASSERT_TRUE(readerCalled("VerifyStart"));
        shot(window, "owner-finger.png");
        touch(QStringLiteral("verify-retry-scan"));
        EXPECT_TRUE(showing(QStringLiteral("The reader didn't get that. Try again.")));
        touch(QStringLiteral("verify-match"));
        ASSERT_TRUE(confirming.settle());
        EXPECT_EQ(confirming.confirmed, std::optional<bool>(true));
        EXPECT_TRUE(readerCalled("Release"));
    }
    const struct {
        const char* label;
        std::function<void(OwnerPanelDesktop&)> act;
        std::optional<QString> note;
    } handovers[] = {
        {"not recognised", [](OwnerPanelDesktop& test) { test.touch(QStringLiteral("verify-no-match")); },
         OwnerCheckView::fingerNotRecognised},
        {"reader failed", [](OwnerPanelDesktop& test) { test.touch(QStringLiteral("verify-disconnected")); },
         OwnerCheckView::readerFailed},
        {"Use Password", [](OwnerPanelDesktop&) { press("Return"); }, std::nullopt},
    };
    int round = 1;
    for (const auto& each : handovers) {
        SCOPED_TRACE(each.label);
        ++round;
        Confirming confirming(check(true), QStringLiteral("Unlock the front door?"));
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(readerCalled("VerifyStart", round));
        each.act(*this);
        ASSERT_TRUE(waitFor([&] { return field(window) && field(window)->hasActiveFocus(); }));
        EXPECT_TRUE(readerCalled("Release", round));
        if (each.note) {
            EXPECT_TRUE(showing(*each.note));
        }
        EXPECT_EQ(OwnerPanel::shown()->note(), each.note);
        if (round == 2)
            shot(window, "owner-finger-not-recognised.png");
        type(password);
        press("Return");
        ASSERT_TRUE(confirming.settle());
        EXPECT_EQ(confirming.confirmed, std::optional<bool>(true));
    }
    {
        // Escape while the reader waits: no, and the reader let go.
        Confirming confirming(check(true), QStringLiteral("Unlock the front door?"));
        ASSERT_NE(shownPanel(), nullptr);
        ASSERT_TRUE(readerCalled("VerifyStart", round + 1));
        press("Escape");
        ASSERT_TRUE(confirming.settle());
        EXPECT_EQ(confirming.confirmed, std::optional<bool>(false));
        EXPECT_TRUE(readerCalled("Release", round + 1));
    }
}

// A user without a finger, and a reader that can't be claimed, get the password straight away.
TEST_F(OwnerPanelDesktop, NoFingerOrAReaderThatCantBeClaimedAsksForThePassword)
{
    const struct {
        const char* label;
        const char* parameters;
        std::optional<QString> note;
    } cases[] = {
        {"no finger", R"({"fingers": []})", std::nullopt},
        {"claim refused", R"({"claim": "net.reactivated.Fprint.Error.Internal"})", OwnerCheckView::readerFailed},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        startReader(QString::fromUtf8(each.parameters));
        Confirming confirming(check(true), QStringLiteral("Unlock the front door?"));
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitFor([&] { return field(window) && field(window)->hasActiveFocus(); }));
        if (each.note) {
            EXPECT_TRUE(showing(*each.note));
        }
        type(password);
        press("Return");
        ASSERT_TRUE(confirming.settle());
        EXPECT_EQ(confirming.confirmed, std::optional<bool>(true));
        fprintd.stop();
    }
}

// A user the system doesn't know can't be checked: the run fails before anything is asked.
TEST_F(OwnerPanelDesktop, AUserTheSystemDoesntKnowFailsBeforeAnythingIsAsked)
{
    expectFailsBeforeAsking(QString(), QStringLiteral("Couldn't confirm it's you: this computer doesn't know who runs "
                                                      "Merrowby"));
}

// When PAM can't check the password at all, the run fails with PAM's reason.
TEST_F(OwnerPanelDesktop, APasswordPAMCantCheckFailsTheRun)
{
    qputenv("PAM_MATRIX_PASSWD", QFile::encodeName(folder.filePath(QStringLiteral("none"))));
    Confirming confirming(check(false), QStringLiteral("Unlock the front door?"));
    ASSERT_NE(shownPanel(), nullptr);
    type(password);
    press("Return");
    ASSERT_TRUE(confirming.settle());
    EXPECT_EQ(confirming.confirmed, std::nullopt);
    EXPECT_EQ(confirming.failure,
              std::optional<QString>("Couldn't confirm it's you: Authentication service cannot retrieve authentication "
                                     "info"));
    EXPECT_TRUE(waitFor([] { return !OwnerPanel::shown(); }));
}

// Under pam_wrapper with no PAM service at all (ctest owner_check_without_pam_x11), PAM can't
// start the check: the run fails with PAM's reason before anything is asked.
class OwnerPanelWithoutPamDesktop : public TestGui::Suite<OwnerPanelWithoutPamDesktop> {
public:
    static bool wanted()
    {
        const QString services = qEnvironmentVariable("PAM_WRAPPER_SERVICE_DIR");
        return TestGui::onDesktop("MERROWBY_DESKTOP_TEST") && qEnvironmentVariable("PAM_WRAPPER") == u"1"
               && !services.isEmpty() && QDir(services).isEmpty();
    }
    static constexpr const char* needs =
        "runs on the desktop session under pam_wrapper without services (ctest owner_check_without_pam_x11)";
};

TEST_F(OwnerPanelWithoutPamDesktop, APamServiceThatCantStartFailsBeforeAnythingIsAsked)
{
    const QString problem = QStringLiteral("Critical error - immediate abort");
    EXPECT_EQ(PasswordCheck::unavailable(PasswordCheck::currentUser()), std::optional<QString>(problem));
    expectFailsBeforeAsking(PasswordCheck::currentUser(), QStringLiteral("Couldn't confirm it's you: ") + problem);
}

} // namespace merrowby
