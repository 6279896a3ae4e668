// The System Access window's view: its two forms, the rows as the statuses read, the notes and
// what its buttons ask for.

#include "core/shell/SystemAccessView.h"
#include "core/system/ClipboardRead.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Gives every access an entry, because a row without one reads as not allowed. Tests that need a
// mixed window start from this map and lower single entries.
std::map<SystemAccess, AccessStatus> allAllowed()
{
    std::map<SystemAccess, AccessStatus> statuses;
    for (SystemAccess access : SystemAccesses::allCases())
        statuses[access] = AccessStatus::Allowed;
    return statuses;
}

// Holds a view together with a record of what its buttons asked for. The hooks capture this, so a
// Window has to stay where it is for as long as its view or an inspector may call them.
struct Window {
    SystemAccessView view;
    std::vector<SystemAccess> granted;
    int all = 0, restarts = 0;

    // Sets the three hooks and then builds the body anew on each call. Tests that change a field
    // of the view afterwards call it again and look at the new inspector.
    view::Inspector inspect()
    {
        view.grant = [this](SystemAccess access) { granted.push_back(access); };
        view.grantAll = [this] { ++all; };
        view.restart = [this] { ++restarts; };
        return view::Inspector(view.body());
    }
};

// The statuses map stays empty here, so each row's open circle and Grant button come from the
// missing entry alone, not from a stored Denied or NotAsked.
TEST(SystemAccessViewTest, EveryRowInOrderNotReadYetMeansNotAllowed)
{
    Window window;
    window.view.appName = QStringLiteral("Tea Timer");
    view::Inspector ins = window.inspect();
    EXPECT_EQ(view::texts(*ins.find("title")), QStringList{"Tea Timer needs your computer to allow Merrowby:"});
    QStringList titles;
    for (SystemAccess access : SystemAccesses::allCases()) {
        const QString raw = SystemAccesses::rawValue(access);
        const view::Element* row = ins.find("row:" + raw);
        // An assertion, not an expectation: the row is dereferenced next, and a missing one would
        // crash the run instead of naming the access that has no row.
        ASSERT_NE(row, nullptr) << qPrintable(raw);
        titles << view::texts(*row).value(0);
        // The order of texts inside a row matters: the title comes first and the reason second.
        // value() gives an empty string when a text is missing, so a short row fails the
        // comparison without going out of range.
        EXPECT_EQ(view::texts(*row).value(1), SystemAccesses::why(access));
        EXPECT_EQ(view::symbols(*row), QStringList{"circle"});
        EXPECT_TRUE(ins.find("grant:" + raw));
    }
    EXPECT_EQ(titles, (QStringList{"Screen Recording", "Notifications", "Microphone", "Location", "Bluetooth", "Camera",
                                   "Calendars", "Reminders"}));
    // No reference marker left in any sentence.
    for (const QString& text : ins.texts())
        EXPECT_FALSE(text.contains(u'§')) << qPrintable(text);
    // The one-app form has no clipboard note; nothing was asked, so no Screen Recording note.
    EXPECT_FALSE(ins.find("paste-note"));
    EXPECT_FALSE(ins.find("screen-note"));
    ASSERT_TRUE(ins.button("Grant All"));
    EXPECT_TRUE(ins.button("Grant All")->enabled);

    ASSERT_TRUE(ins.press("Restart Merrowby"));
    EXPECT_EQ(window.restarts, 1);
    ASSERT_TRUE(ins.press("Grant All"));
    EXPECT_EQ(window.all, 1);
}

TEST(SystemAccessViewTest, AllAllowedShowsChecksAndNothingToGrant)
{
    Window window;
    window.view.statuses = allAllowed();
    view::Inspector ins = window.inspect();
    EXPECT_EQ(view::texts(*ins.find("title")), QStringList{"What your computer lets Merrowby do"});
    // The list is the same symbol eight times, one for each row, and it is compared with the
    // symbols of the whole window. A ninth symbol anywhere would fail here too.
    EXPECT_EQ(ins.symbols(), QStringList(8, "checkmark.circle.fill"));
    // The label is matched whole: "Grant All" is still in the window, only disabled, and doesn't
    // count as "Grant".
    EXPECT_FALSE(ins.button("Grant"));
    EXPECT_FALSE(ins.button("Grant All")->enabled);
    EXPECT_TRUE(ins.button("Restart Merrowby")->enabled);
    EXPECT_TRUE(SystemAccessView::toGrant(window.view.statuses).empty());
    // The all-apps form: the clipboard note, before the Screen Recording note when that shows.
    EXPECT_EQ(view::texts(*ins.find("paste-note")), QStringList{ClipboardRead::pasteNote()});
    EXPECT_FALSE(ins.find("screen-note"));
    // The flag is enough by itself: Screen Recording is Allowed in this map, and the note shows
    // all the same.
    window.view.askedScreen = true;
    view::Inspector asked = window.inspect();
    const QStringList texts = asked.texts();
    ASSERT_TRUE(texts.contains(SystemAccessView::screenRecordingNote()));
    EXPECT_LT(texts.indexOf(ClipboardRead::pasteNote()), texts.indexOf(SystemAccessView::screenRecordingNote()));
}

TEST(SystemAccessViewTest, GrantAsksForItsRowAndGrantAllForWhatIsntAllowed)
{
    Window window;
    window.view.statuses = allAllowed();
    // Camera is lowered before Location, yet toGrant() lists Location first: the result follows
    // the order of the rows, not the order of these assignments. Denied and NotAsked both count as
    // still to grant.
    window.view.statuses[SystemAccess::Camera] = AccessStatus::Denied;
    window.view.statuses[SystemAccess::Location] = AccessStatus::NotAsked;
    view::Inspector ins = window.inspect();
    EXPECT_EQ(view::symbols(*ins.find("row:camera")), QStringList{"circle"});
    EXPECT_EQ(view::symbols(*ins.find("row:notifications")), QStringList{"checkmark.circle.fill"});
    std::vector<view::ButtonInfo> grants;
    for (const view::ButtonInfo& button : ins.buttons())
        if (button.label == u"Grant")
            grants.push_back(button);
    EXPECT_EQ(grants.size(), 2u);
    EXPECT_TRUE(ins.button("Grant All")->enabled);
    EXPECT_EQ(SystemAccessView::toGrant(window.view.statuses),
              (std::vector<SystemAccess>{SystemAccess::Location, SystemAccess::Camera}));
    ASSERT_TRUE(ins.press("Grant")); // the first row with one: Location
    // One entry proves that a row's button asks for its own access only and leaves Camera alone.
    EXPECT_EQ(window.granted, std::vector<SystemAccess>{SystemAccess::Location});
}

// Once asked for, and still not allowed, the Screen Recording note shows before any press.
TEST(SystemAccessViewTest, TheScreenRecordingNoteFollowsTheRememberedFlag)
{
    // The note shows when askedHere is set, whatever the status, or when the remembered flag is
    // set and the status isn't Allowed. So Allowed with only the remembered flag hides it, while
    // Allowed with askedHere shows it.
    const struct {
        AccessStatus screen;
        bool rememberedFlag;
        bool askedHere;
        bool shows;
    } cases[] = {
        {AccessStatus::Denied, true, false, true},   {AccessStatus::Denied, false, false, false},
        {AccessStatus::Allowed, true, false, false}, {AccessStatus::Allowed, false, true, true},
        {AccessStatus::Denied, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.screen) << c.rememberedFlag << c.askedHere);
        Window window;
        window.view.appName = QStringLiteral("Rec");
        window.view.statuses[SystemAccess::ScreenRecording] = c.screen;
        window.view.askedScreenRecording = c.rememberedFlag;
        window.view.askedScreen = c.askedHere;
        EXPECT_EQ(window.view.showsScreenNote(), c.shows);
        // Checks the built window as well as showsScreenNote(), so the rule and what is drawn
        // can't drift apart.
        EXPECT_EQ(window.inspect().find("screen-note") != nullptr, c.shows);
    }
}

} // namespace
} // namespace merrowby
