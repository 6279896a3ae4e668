/*
 * Builds owner-check panels in different states, draws them, and reads the result back through an
 * Inspector. panel() fills in an OwnerCheckView, a test adjusts what its case needs, and Drawn
 * hooks the three handlers to a log before it turns the view into a tree. One test compares the
 * drawn texts in order; the other looks up keys and fields and presses buttons by their label,
 * then compares the log.
 */
#include "core/shell/OwnerCheckView.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The panel drawn, its presses recorded.
struct Drawn {
    // Declared ahead of inspector, so the log already exists while inspector's initialiser runs
    // withPresses.
    QStringList pressed;
    view::Inspector inspector;

    // The handlers capture this Drawn, so it has to stay where it was built: a copy's buttons
    // would still write to the first one's log.
    explicit Drawn(OwnerCheckView panel) : inspector(withPresses(std::move(panel))) {}

    view::View withPresses(OwnerCheckView panel)
    {
        // Handlers are set before body() builds the tree from them; the panel itself is gone once
        // this function returns.
        panel.usePassword = [this] { pressed << "use password"; };
        panel.submit = [this] { pressed << "submit"; };
        panel.cancel = [this] { pressed << "cancel"; };
        return panel.body();
    }

    // The key that presses the view given `id`, if any.
    QString key(const QString& id) const
    {
        // Modifiers wrap the view they apply to, so this steps inwards through first children and
        // stops at the first element that isn't a modifier. The outermost shortcut wins, and one
        // deeper inside the content isn't seen.
        for (const view::Element* at = inspector.find(id); at && at->kind() == view::Kind::Modified;
             at = at->children.empty() ? nullptr : &at->children.front())
            if (const auto* shortcut = std::get_if<view::mod::KeyboardShortcut>(at->modifier()))
                return shortcut->key;
        // Empty both for an unknown id and for a view without a shortcut.
        return QString();
    }

    // The pointers lead into the inspector's tree and are good only while this Drawn lives.
    std::vector<const view::TextInput*> fields() const
    {
        std::vector<const view::TextInput*> found;
        for (const view::Element* field :
             view::findAll(inspector.root(), [](const view::Element& e) { return e.kind() == view::Kind::TextInput; }))
            found.push_back(field->as<view::TextInput>());
        return found;
    }
};

// Sets only the name, question and step; swipe, note, attempt and checking keep the view's
// defaults unless a test changes them.
OwnerCheckView panel(OwnerCheckView::Step step, QString reason = QStringLiteral("Unlock the front door?"))
{
    OwnerCheckView shown;
    shown.appName = QStringLiteral("Front Door");
    shown.reason = std::move(reason);
    shown.step = step;
    return shown;
}

} // namespace

// Who asks is the program's line, the question is the app's; then what this computer asks for.
TEST(OwnerCheckView, ThePanelSaysWhoAsksWhatAndForWhich)
{
    using Step = OwnerCheckView::Step;
    OwnerCheckView swipe = panel(Step::Finger);
    swipe.swipe = true;
    OwnerCheckView wrong = panel(Step::Password);
    wrong.note = OwnerCheckView::wrongPassword;
    OwnerCheckView checking = panel(Step::Password);
    // The note of the failed try is left in place: the expected texts have "Checking…" where it
    // stood, so checking wins over the note.
    checking.note = OwnerCheckView::wrongPassword;
    checking.checking = true;
    const struct {
        const char* label;
        OwnerCheckView shown;
        QStringList texts;
    } cases[] = {
        {"finger",
         panel(Step::Finger),
         {"Merrowby", "Asked by Front Door", "Unlock the front door?", "Put your finger on the fingerprint reader.",
          "Cancel", "Use Password"}},
        {"swiped finger",
         swipe,
         {"Merrowby", "Asked by Front Door", "Unlock the front door?",
          "Swipe your finger across the fingerprint reader.", "Cancel", "Use Password"}},
        {"password",
         panel(Step::Password),
         {"Merrowby", "Asked by Front Door", "Unlock the front door?", "Type your password to confirm it's you.",
          "Cancel", "OK"}},
        {"wrong password",
         wrong,
         {"Merrowby", "Asked by Front Door", "Unlock the front door?", "Type your password to confirm it's you.",
          "That password isn't right. Try again.", "Cancel", "OK"}},
        {"checking",
         checking,
         {"Merrowby", "Asked by Front Door", "Unlock the front door?", "Type your password to confirm it's you.",
          "Checking…", "Cancel", "OK"}},
        // Without a question of its own the check asks its own; one of blanks is the app's own.
        {"no reason",
         panel(Step::Password, QString()),
         {"Merrowby", "Asked by Front Door", "Confirm it's you", "Type your password to confirm it's you.", "Cancel",
          "OK"}},
        {"a reason of blanks",
         panel(Step::Password, QStringLiteral("  ")),
         {"Merrowby", "Asked by Front Door", "  ", "Type your password to confirm it's you.", "Cancel", "OK"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        Drawn drawn(each.shown);
        // The whole list is compared, so an extra line or a changed order fails as well as a
        // missing one.
        EXPECT_EQ(drawn.inspector.texts(), each.texts);
    }
}

// Return presses the default button, Escape cancels; a password is typed into a secure field the
// tree never holds the text of, which has the keyboard, sends with Return and is drawn anew for
// each try.
TEST(OwnerCheckView, KeysAndButtonsDoWhatThePanelSays)
{
    {
        Drawn finger(panel(OwnerCheckView::Step::Finger));
        EXPECT_TRUE(finger.fields().empty());
        // With no password field at this step, Return belongs to "Use Password", the default
        // button here.
        EXPECT_EQ(finger.key("use-password"), "Return");
        EXPECT_EQ(finger.key("cancel"), "Escape");
        EXPECT_TRUE(finger.inspector.press("Use Password"));
        EXPECT_TRUE(finger.inspector.press("Cancel"));
        EXPECT_EQ(finger.pressed, (QStringList{"use password", "cancel"}));
    }
    {
        OwnerCheckView second = panel(OwnerCheckView::Step::Password);
        second.attempt = 1;
        Drawn password(second);
        EXPECT_EQ(password.key("ok"), "Return");
        EXPECT_EQ(password.key("cancel"), "Escape");
        // Must stop the test on failure, as the next line indexes the list.
        ASSERT_EQ(password.fields().size(), 1u);
        const view::TextInput& field = *password.fields()[0];
        EXPECT_TRUE(field.secure);
        EXPECT_TRUE(field.focus);
        // The field starts empty and has no edit handler, so what is typed isn't reported through
        // the tree; the submit handler gets no text either.
        EXPECT_TRUE(field.text.isEmpty());
        EXPECT_FALSE(field.onEdit);
        ASSERT_TRUE(field.onSubmit);
        // Return in the field and the OK button lead to the same handler, hence "submit" twice in
        // the log.
        field.onSubmit();
        EXPECT_TRUE(password.inspector.press("OK"));
        EXPECT_EQ(password.pressed, (QStringList{"submit", "submit"}));
        // The attempt number is part of the field's id: attempt 1 gives "password-1", and
        // "password-0" is no longer there.
        EXPECT_NE(password.inspector.find("password-1"), nullptr);
        EXPECT_EQ(password.inspector.find("password-0"), nullptr);
    }
    {
        // While the password is checked nothing more is sent; it can still be cancelled.
        OwnerCheckView shown = panel(OwnerCheckView::Step::Password);
        shown.checking = true;
        Drawn checking(shown);
        // press() answers false here, and the log below shows that no "submit" got through.
        EXPECT_FALSE(checking.inspector.press("OK"));
        EXPECT_TRUE(checking.inspector.press("Cancel"));
        EXPECT_EQ(checking.pressed, QStringList{"cancel"});
    }
}

} // namespace merrowby
