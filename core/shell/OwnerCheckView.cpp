/*
 * Builds the owner check's panel from the struct's fields alone: body() changes nothing, so
 * whoever runs the check sets the step, note, attempt or `checking` and builds the tree again. The
 * step picks both the middle rows and the default button, while the heading, the note and Cancel
 * are common to both steps. Clicks, Return and focus changes leave through the callbacks, and the
 * typed password isn't passed along with them.
 */
#include "core/shell/OwnerCheckView.h"

#include "core/cards/Design.h"
#include "core/shell/FormControls_p.h"
#include "core/text/DrawableText.h"

#include <limits>

namespace merrowby {

QString OwnerCheckView::title(const QString& reason)
{
    return reason.isEmpty() ? QStringLiteral("Confirm it's you") : reason;
}

QString OwnerCheckView::retryNote(const QString& status)
{
    // The statuses are matched exactly. Any other one, such as "verify-retry-scan" but also a
    // match or a failure, gets the general sentence at the end, so a caller has to sort out final
    // results first.
    if (status == u"verify-swipe-too-short")
        return QStringLiteral("That swipe was too short. Try again.");
    if (status == u"verify-finger-not-centered")
        return QStringLiteral("Centre your finger on the reader and try again.");
    if (status == u"verify-remove-and-retry")
        return QStringLiteral("Lift your finger and try again.");
    return QStringLiteral("The reader didn't get that. Try again.");
}

view::View OwnerCheckView::body() const
{
    using namespace view;

    // Wraps a callback so that an empty one does nothing, where calling an empty std::function
    // would throw. The wrapper holds a copy and doesn't depend on this struct staying alive.
    const auto run = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    const Font caption = Design::scaled(TextStyle::Caption);

    // Drawn by the program, never by the app: whose action asks. The app's name is drawn on one
    // line with its control characters made visible.
    const QString app = Unicode::drawable(appName, false).trimmed();
    std::vector<View> rows{
        hstack(VAlign::Center, 6,
               {symbol(QStringLiteral("lock.fill")).font(caption).foreground(Color::secondary()),
                text(QStringLiteral("Merrowby")).font(caption).fontWeight(600),
                text(QStringLiteral("Asked by ") + app)
                    .font(caption)
                    .foreground(Color::secondary())
                    .lineLimit(1)
                    .id(QStringLiteral("asked-by"))}),
        text(Unicode::drawable(title(reason), true))
            .font(Design::scaled(TextStyle::Headline))
            .fixedSize(false, true)
            .id(QStringLiteral("title")),
    };

    const bool finger = step == Step::Finger;
    if (finger) {
        const QString prompt = swipe ? QStringLiteral("Swipe your finger across the fingerprint reader.")
                                     : QStringLiteral("Put your finger on the fingerprint reader.");
        rows.push_back(
            hstack(
                VAlign::Center, 10,
                {symbol(QStringLiteral("touchid")).font(Design::scaled(TextStyle::Title)).foreground(Color::accent()),
                 text(prompt).fixedSize(false, true)})
                .id(QStringLiteral("prompt")));
    } else {
        rows.push_back(text(QStringLiteral("Type your password to confirm it's you."))
                           .foreground(Color::secondary())
                           .fixedSize(false, true)
                           .id(QStringLiteral("prompt")));
        // `focus` puts the keyboard in the field from the start, so the person can type at once.
        TextInput field;
        field.placeholder = QStringLiteral("Password");
        field.secure = true;
        field.focus = true;
        // While a check runs, Return gets an empty action. Together with the disabled box and OK
        // button this keeps a second submission from starting before the first is answered.
        field.onSubmit = run(checking ? std::function<void()>() : submit);
        // The attempt's number is fixed when the field is built. If the field of try 1 loses the
        // keyboard after try 2's has appeared, the call is still (1, false), and the receiver can
        // tell it from news of the current field.
        field.onFocus = [focus = fieldFocus, attempt = attempt](bool focused) {
            if (focus)
                focus(attempt, focused);
        };
        // The ring is there in both states, only clear without focus, and the padding of -2 puts
        // it outside the box, so gaining focus moves nothing. The id changes with the attempt,
        // "password-1" to "password-2", which marks a new field instead of the old one with its
        // text.
        rows.push_back(
            FormControls::textBox(std::move(field), QStringLiteral("Password"))
                .overlay(roundedRectangle(6).strokeBorder(fieldFocused ? Color::tint() : Color::clear(), 2).padding(-2))
                .disabled(checking)
                .id(QStringLiteral("password-") + QString::number(attempt)));
    }
    // Checking goes before the note, so the last try's error isn't shown while the new one is
    // pending. Both use the id "note", as only one is present at a time.
    if (checking)
        rows.push_back(
            text(QStringLiteral("Checking…")).font(caption).foreground(Color::secondary()).id(QStringLiteral("note")));
    else if (note)
        rows.push_back(text(*note)
                           .font(caption)
                           .foreground(Color::hue(Hue::Red))
                           .fixedSize(false, true)
                           .id(QStringLiteral("note")));

    // The default button takes Return, Cancel takes Escape.
    const View defaultButton = finger ? button(QStringLiteral("Use Password"), run(usePassword))
                                            .keyboardShortcut(QStringLiteral("Return"))
                                            .id(QStringLiteral("use-password"))
                                      : button(QStringLiteral("OK"), run(submit))
                                            .keyboardShortcut(QStringLiteral("Return"))
                                            .disabled(checking)
                                            .id(QStringLiteral("ok"));
    // Cancel isn't tied to `checking`: the person can still leave while a password is being
    // checked.
    rows.push_back(hstack(VAlign::Center, 8,
                          {spacer(),
                           button(QStringLiteral("Cancel"), run(cancel))
                               .keyboardShortcut(QStringLiteral("Escape"))
                               .id(QStringLiteral("cancel")),
                           defaultButton}));

    // The order of the two frames matters. The rows fill the inner one, the padding goes round it,
    // and the outer one sets the total: at a width of 400 the rows get 400 - 2 * 20 = 360. With
    // the padding outside both, the panel would be 440 wide.
    Frame fill;
    fill.maxWidth = std::numeric_limits<double>::infinity();
    fill.alignment = Alignment::leading;
    Frame sized;
    sized.width = width;
    sized.alignment = Alignment::leading;
    return vstack(HAlign::Leading, 12, std::move(rows))
        .frame(fill)
        .padding(20)
        .frame(sized)
        .font(Design::scaled(TextStyle::Body));
}

} // namespace merrowby
