/*
 * Shows each inbox's hook command and public address in the setup sheet, and keeps the state
 * behind the address in step with requests that are answered later. `begin` numbers a request and
 * shows a new delivery target at once; its number must come back through `succeeded` or `failed`,
 * which ignore every answer but the latest for that inbox. The views read that state and hand
 * presses to the caller's callbacks without changing the state themselves. The small text
 * functions supply the curl line and the delivery note the views use.
 */
#include "core/shell/SetupInboxes.h"

#include "core/cards/Design.h"
#include "core/messaging/Inbox.h"
#include "core/shell/SetupView.h"
#include "core/view/View.h"

#include <utility>

namespace merrowby {

using view::Color;
using view::TextStyle;
using view::View;

namespace SetupInboxes {

// Makes one shell word of any text by wrapping it in single quotes, inside which a POSIX shell
// expands nothing. For example, it's becomes 'it'\''s', and empty text becomes '', which still
// counts as an argument.
QString shellQuoted(const QString& text)
{
    // A quote ends the quoted text, is written escaped, and a new quoted text begins.
    QString quoted = text;
    // Must come before the outer quotes are added, or those would be escaped as well.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString curlLine(const QString& url)
{
    // The URL is quoted because characters such as ? and & mean something to the shell. The JSON
    // sits in single quotes so that its double quotes reach curl unchanged.
    return QStringLiteral("curl -X POST ") + shellQuoted(url)
           + QStringLiteral(" -H 'Content-Type: application/json' -d '{\"orders_today\": 42}'");
}

QString deliverOf(const SetupInboxState& state, const QString& inbox)
{
    // An inbox with no recorded target counts as "here", so the picker has a segment to fill
    // before any answer has arrived.
    return state.deliver.value(inbox, QStringLiteral("here"));
}

QString deliveryNote(const QString& deliver)
{
    // Any value other than "devices" gets the note for this computer, which matches the default in
    // `deliverOf`.
    if (deliver == QLatin1String("devices"))
        return QStringLiteral("Also reaches this app on your iPhone and other devices where Sync to My Devices is on, "
                              "even while this computer sleeps. Add ?to=<device id> to reach one. Pushes from outside "
                              "aren't end-to-end encrypted.");
    return QStringLiteral("Reaches this computer only. Pushes from outside aren't end-to-end encrypted.");
}

// Starts a request for the inbox's public URL and returns the number its answer must carry.
// Without `deliver`, as when a URL is first made or replaced, the recorded target stays as it is.
int begin(SetupInboxState& state, const QString& inbox, const std::optional<QString>& deliver)
{
    // Numbers count up separately for each inbox, and a missing entry counts as 0, so the first
    // request is 1. If a second starts before the first is answered, the stored number is 2 and
    // the answer to 1 no longer matches.
    const int request = state.urlRequests.value(inbox, 0) + 1;
    state.urlRequests.insert(inbox, request);
    // The picker shows the choice at once; the answer confirms it or puts it back.
    if (deliver)
        state.deliver.insert(inbox, *deliver);
    return request;
}

// Records the answer and returns true, or returns false with the state untouched when a newer
// request has begun. The target is taken from the answer, so it replaces the one `begin` showed if
// the two differ.
bool succeeded(SetupInboxState& state, const QString& inbox, int request, const QString& url, const QString& deliver)
{
    if (state.urlRequests.value(inbox, 0) != request)
        return false;
    state.publicURLs.insert(inbox, url);
    state.deliver.insert(inbox, deliver);
    // There is one relay problem for all inboxes, so a success for one also clears a message left
    // by another.
    state.relayProblem.reset();
    return true;
}

// Records the failure of the latest request, undoing the target that `begin` showed.
// `askedDeliver` must be the same value `begin` was given; a URL obtained earlier is kept.
bool failed(SetupInboxState& state, const QString& inbox, int request, const std::optional<QString>& askedDeliver,
            const QString& message)
{
    if (state.urlRequests.value(inbox, 0) != request)
        return false;
    // The earlier target was overwritten in `begin`, but with two targets, and a picker that only
    // reports changes, it must be the other one. Going from "here" to "devices" stores "devices"
    // at once, and a failure puts "here" back. A request that asked for no target leaves the
    // choice alone.
    if (askedDeliver)
        state.deliver.insert(inbox, *askedDeliver == QLatin1String("devices") ? QStringLiteral("here")
                                                                              : QStringLiteral("devices"));
    state.relayProblem = message;
    return true;
}

} // namespace SetupInboxes

namespace {

View small(const QString& label, std::function<void()> press)
{
    return view::button(label, std::move(press)).controlSize(view::ControlSize::Small).fixedSize();
}

View captionText(const QString& text, const Color& colour)
{
    return view::text(text).font(Design::scaled(TextStyle::Caption)).foreground(colour).fixedSize(false, true);
}

View redLine(const QString& text)
{
    // Error messages come from elsewhere and can be long, so they are cut at two lines to keep the
    // row's height bounded.
    return captionText(text, Color::hue(view::Hue::Red)).lineLimit(2);
}

view::Font codeFont()
{
    // The platform's own caption font, not the scaled one, made monospaced.
    view::Font code = view::Font::system(TextStyle::Caption);
    code.monospaced = true;
    return code;
}

// "This Computer" and "All My Devices" side by side, the chosen one filled.
View deliverPicker(const QString& chosen, std::function<void(const QString&)> choose)
{
    std::vector<View> segments;
    for (const auto& [value, label] : {std::pair{QStringLiteral("here"), QStringLiteral("This Computer")},
                                       std::pair{QStringLiteral("devices"), QStringLiteral("All My Devices")}}) {
        // Worked out from the value passed in, so a press does not move the fill by itself; the
        // picker has to be built again with the new target.
        const bool picked = value == chosen;
        // Copies of their own: Clang 14 can't capture a structured binding.
        const QString target = value;
        const View face =
            view::text(label)
                .lineLimit(1)
                .font(Design::scaled(TextStyle::Caption))
                .padding(view::EdgesHorizontal, 8)
                .padding(view::EdgesVertical, 2)
                .background(view::roundedRectangle(5).fill(picked ? Color::accent().opacity(0.9) : Color::clear()))
                .foreground(picked ? Color::white() : Color::primary());
        // Like a picker, only a change chooses: pressing the target shown asks nothing, so a
        // refusal can't flip it to the other.
        segments.push_back(view::button(face,
                                        [choose, target, picked] {
                                            if (choose && !picked)
                                                choose(target);
                                        })
                               .buttonStyle(view::ButtonStyle::plain())
                               .accessibilityValue(picked ? QStringLiteral("Selected") : QString())
                               .id(QStringLiteral("deliver:") + target));
    }
    return view::hstack(view::VAlign::Center, 8,
                        {view::text(QStringLiteral("Deliver to")).font(Design::scaled(TextStyle::Caption)),
                         view::hstack(view::VAlign::Center, 2, std::move(segments))
                             .padding(2)
                             .background(view::roundedRectangle(7).fill(Color::primary().opacity(0.07)))
                             .accessibilityLabel(QStringLiteral("Deliver to"))})
        .fixedSize();
}

} // namespace

// "New token" sits on the title's line: the three buttons in one row are wider than the sheet.
View SetupView::inboxRow(const QString& inbox) const
{
    // The command and the hooks are made once here, so the copy button puts exactly the command
    // shown on the clipboard callback, and both describe the same inbox.
    const QString command = Inbox::hookCommand(app.id, inbox);
    const QString hooks = QString::fromUtf8(Inbox::claudeCodeConfig(command, hookEvents()).encoded(true));
    // The callbacks are copied into locals so that the buttons hold their own and need no pointer
    // to this view, which may be gone when one is pressed.
    const auto copied = copy;
    const auto rotate = newToken;
    std::vector<View> lines{
        view::hstack(view::VAlign::Center, 8,
                     {view::text(QStringLiteral("Inbox “") + inbox + QStringLiteral("”"))
                          .font(Design::scaled(TextStyle::Callout))
                          .fontWeight(view::Weight::medium),
                      view::spacer(),
                      small(QStringLiteral("New token"),
                            [rotate, inbox] {
                                if (rotate)
                                    rotate(inbox);
                            })
                          .help(QStringLiteral("Replaces this inbox's token. merrowby-hook picks up the new one by "
                                               "itself"))
                          .id(QStringLiteral("new-token:") + inbox)}),
        view::text(command).font(codeFont()).textSelection(true).lineLimit(2).id(QStringLiteral("hook:") + inbox),
        view::hstack(view::VAlign::Center, 8,
                     {small(QStringLiteral("Copy command"),
                            [copied, command] {
                                if (copied)
                                    copied(command);
                            })
                          .id(QStringLiteral("copy-command:") + inbox),
                      small(QStringLiteral("Copy Claude Code hooks"),
                            [copied, hooks] {
                                if (copied)
                                    copied(hooks);
                            })
                          .id(QStringLiteral("copy-hooks:") + inbox),
                      view::spacer()}),
        captionText(QStringLiteral("Paste the hooks into ~/.claude/settings.json (or a project's "
                                   ".claude/settings.json) under \"hooks\"."),
                    Color::secondary()),
    };
    // This problem belongs to the one inbox and is looked up by its name, unlike the relay problem
    // that `publicAddress` shows. No line is added when there is none.
    if (const auto problem = model.inboxes.problems.constFind(inbox); problem != model.inboxes.problems.constEnd())
        lines.push_back(redLine(*problem).id(QStringLiteral("inbox-problem:") + inbox));
    lines.push_back(publicAddress(inbox));
    return view::vstack(view::HAlign::Leading, 6, std::move(lines));
}

// Draws one of three states: a hint while the computer isn't connected, a button to get a URL
// while none is recorded, or the URL with its target and actions. All three carry the same id,
// "public:" and the inbox's name, so the block can be found whichever one shows.
View SetupView::publicAddress(const QString& inbox) const
{
    const SetupInboxState& state = model.inboxes;
    const InboxActions actions = inboxActions;
    // Every request for a URL passes through here: getting one sends no rotation and no target,
    // the picker sends only a target, and "New URL" sends only the rotation. It holds copies of
    // the actions and the inbox's name, so handlers can keep it after this call returns.
    const auto request = [actions, inbox](bool rotate, std::optional<QString> deliver) {
        if (actions.requestURL)
            actions.requestURL(inbox, rotate, std::move(deliver));
    };
    const QString id = QStringLiteral("public:") + inbox;
    // "This computer": the sentence was written for another system's machine.
    if (!actions.connected)
        return captionText(QStringLiteral("For a public URL (push from your server or shop), connect this computer in "
                                          "Settings › General."),
                           Color::secondary())
            .id(id);
    const auto found = state.publicURLs.constFind(inbox);
    if (found == state.publicURLs.constEnd()) {
        std::vector<View> row{small(QStringLiteral("Get a Public URL"), [request] {
                                  request(false, std::nullopt);
                              }).id(QStringLiteral("get-url:") + inbox)};
        // A failed first attempt leaves no URL, so its message has to show here, beside the button
        // that tries again.
        if (state.relayProblem)
            row.push_back(redLine(*state.relayProblem));
        return view::hstack(view::VAlign::Center, 8, std::move(row)).id(id);
    }
    // Copied out of the map because the copy buttons keep it after the iterator and the state it
    // points into may have changed.
    const QString url = *found;
    // Read once for both the picker and the note, so the sentence below describes the segment that
    // is filled.
    const QString deliver = SetupInboxes::deliverOf(state, inbox);
    const auto copied = copy;
    std::vector<View> lines{
        view::text(url).font(codeFont()).textSelection(true).lineLimit(2).id(QStringLiteral("url:") + inbox),
        deliverPicker(deliver, [request](const QString& chosen) { request(false, chosen); }),
        captionText(SetupInboxes::deliveryNote(deliver), Color::secondary()),
    };
    // A failed change of target or replacement keeps the old URL on show, with the message beneath
    // it.
    if (state.relayProblem)
        lines.push_back(redLine(*state.relayProblem));
    lines.push_back(view::hstack(view::VAlign::Center, 8,
                                 {small(QStringLiteral("Copy URL"),
                                        [copied, url] {
                                            if (copied)
                                                copied(url);
                                        }),
                                  small(QStringLiteral("Copy curl"),
                                        [copied, url] {
                                            if (copied)
                                                copied(SetupInboxes::curlLine(url));
                                        }),
                                  view::spacer(),
                                  small(QStringLiteral("New URL"), [request] { request(true, std::nullopt); })
                                      .help(QStringLiteral("The current URL stops working"))
                                      .id(QStringLiteral("new-url:") + inbox),
                                  small(QStringLiteral("Remove"), [actions, inbox] {
                                      // Only asks for the removal. The URL stays on show until its
                                      // entry has left `publicURLs` and the view is built again,
                                      // which brings back "Get a Public URL".
                                      if (actions.removeURL)
                                          actions.removeURL(inbox);
                                  }).id(QStringLiteral("remove-url:") + inbox)}));
    return view::vstack(view::HAlign::Leading, 6, std::move(lines)).id(id);
}

} // namespace merrowby
