/*
 * Turns a snapshot of access statuses into the window's view tree. `body` goes through the
 * accesses once for the rows, then adds the notes that apply and the line of buttons. The rows,
 * `toGrant` and `showsScreenNote` share the test in `allowed`, so the checks, the note and the
 * state of "Grant All" agree. A press only calls a handler; a changed status shows once a view is
 * built again with new `statuses`.
 */
#include "core/shell/SystemAccessView.h"

#include "core/cards/Design.h"
#include "core/system/ClipboardRead.h"
#include "core/view/View.h"

namespace merrowby {

using view::Color;
using view::TextStyle;
using view::View;

namespace {

bool allowed(const std::map<SystemAccess, AccessStatus>& statuses, SystemAccess access)
{
    // Looked up with `find`, as `[]` would insert a missing entry and doesn't work on a const map.
    const auto found = statuses.find(access);
    return found != statuses.end() && found->second == AccessStatus::Allowed;
}

View note(const QString& text)
{
    return view::text(text)
        .font(Design::scaled(TextStyle::Caption))
        .foreground(Color::secondary())
        .fixedSize(false, true);
}

} // namespace

// The sentences name this computer, not another system.
QString SystemAccessView::title(const std::optional<QString>& appName)
{
    if (appName)
        return *appName + QStringLiteral(" needs your computer to allow Merrowby:");
    return QStringLiteral("What your computer lets Merrowby do");
}

// Written for this desktop: its settings list and file manager, not another system's.
QString SystemAccessView::screenRecordingNote()
{
    return QStringLiteral("If Merrowby isn't in your desktop settings' list, add it there (its file is shown in your "
                          "file manager). Turn it on, then restart Merrowby so the change applies: use Restart "
                          "Merrowby here.");
}

bool SystemAccessView::showsScreenNote() const
{
    // A press in this window keeps the note up even after the access turns on, since the change
    // still needs a restart. The remembered flag alone shows it only while the access is off.
    return askedScreen || (!allowed(statuses, SystemAccess::ScreenRecording) && askedScreenRecording);
}

std::vector<SystemAccess> SystemAccessView::toGrant(const std::map<SystemAccess, AccessStatus>& statuses)
{
    std::vector<SystemAccess> out;
    // Goes through the full list, not the map, so an access the map lacks is included: an empty
    // map gives every access.
    for (SystemAccess access : SystemAccesses::allCases())
        if (!allowed(statuses, access))
            out.push_back(access);
    return out;
}

View SystemAccessView::body() const
{
    std::vector<View> rows{view::text(title(appName)).font(Design::scaled(TextStyle::Headline)).id("title")};
    for (SystemAccess access : SystemAccesses::allCases()) {
        const bool on = allowed(statuses, access);
        // Part of the ids of the row and its button, so they stay with the access while its status
        // changes.
        const QString raw = SystemAccesses::rawValue(access);
        std::vector<View> line{
            on ? view::symbol(QStringLiteral("checkmark.circle.fill")).foreground(Color::hue(view::Hue::Green))
               : view::symbol(QStringLiteral("circle")).foreground(Color::secondary()),
            view::vstack(view::HAlign::Leading, 2,
                         {view::text(SystemAccesses::title(access))
                              .font(Design::scaled(TextStyle::Callout))
                              .fontWeight(view::Weight::medium),
                          note(SystemAccesses::why(access))})
                // The flexible space after it: the texts take the width the button leaves.
                .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::leading}),
        };
        if (!on) {
            // The button's function holds copies of the handler and the access, not `this`, so it
            // can run after this struct is gone. With no handler set, a press does nothing.
            const auto press = grant;
            line.push_back(view::button(QStringLiteral("Grant"),
                                        [press, access] {
                                            if (press)
                                                press(access);
                                        })
                               .fixedSize()
                               .id(QStringLiteral("grant:") + raw));
        }
        rows.push_back(view::hstack(view::VAlign::Top, 10, std::move(line)).id(QStringLiteral("row:") + raw));
    }
    if (!appName)
        rows.push_back(note(ClipboardRead::pasteNote()).id("paste-note"));
    if (showsScreenNote())
        rows.push_back(note(screenRecordingNote()).id("screen-note"));

    const auto again = restart;
    const auto all = grantAll;
    // "Restart Merrowby" stays enabled whatever the statuses are, whereas "Grant All" is disabled
    // once `toGrant` comes back empty.
    rows.push_back(view::hstack(view::VAlign::Center, 8,
                                {view::button(QStringLiteral("Restart Merrowby"),
                                              [again] {
                                                  if (again)
                                                      again();
                                              })
                                     .id("restart"),
                                 view::spacer(),
                                 view::button(QStringLiteral("Grant All"),
                                              [all] {
                                                  if (all)
                                                      all();
                                              })
                                     .keyboardShortcut(QStringLiteral("Return"))
                                     .disabled(toGrant(statuses).empty())
                                     .id("grant-all")}));

    // The order counts: the padding lies inside the fixed width, so 420 less 20 on each side
    // leaves 380 for the rows. Padding added after the outer frame would make the whole 460 wide.
    return view::vstack(view::HAlign::Leading, spacing, std::move(rows))
        .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::topLeading})
        .padding(padding)
        .frame(view::Frame{.width = width, .alignment = view::Alignment::topLeading})
        .font(Design::scaled(TextStyle::Body));
}

} // namespace merrowby
