/*
 * Builds a view tree from what the model holds at the moment body() runs: the banner when the
 * model isn't trusted, then sidebar() beside pane(), which picks addForm(), detail() or a
 * placeholder. The view has no state of its own besides the shared model pointer. Texts and flags
 * are read while the tree is built, and the callbacks reach the model later through their own copy
 * of the pointer. Typed text goes back through editForm() or editDetail(), so what a field shows
 * after a redraw is what the model kept.
 */
#include "core/shell/ConnectionsView.h"

#include "core/cards/Design.h"
#include "core/cards/PopUpButton.h"
#include "core/network/Connections.h"
#include "core/shell/SettingsForm.h"
#include "core/view/View.h"

#include <QUrl>

#include <utility>

namespace merrowby {

using view::Color;
using view::TextStyle;
using view::View;

namespace {

using Model = ConnectionsModel;

View caption(const QString& text, const Color& colour)
{
    return view::text(text).font(Design::scaled(TextStyle::Caption)).foreground(colour).fixedSize(false, true);
}

using SettingsForm::field;

// A form row: its title, then the control.
View row(const QString& title, const View& control)
{
    // The title takes 120 points whatever its length, so the controls of stacked rows start at the
    // same x.
    return view::hstack(
        view::VAlign::Center, 10,
        {view::text(title).frame(view::Frame{.width = 120, .alignment = view::Alignment::leading}), control});
}

// A form section: its header over its rows in a rounded box.
View section(const std::optional<QString>& header, std::vector<View> rows)
{
    // The rows arrive by value and are moved on into the box, so a caller that has finished
    // filling its vector can move it in without copying the views.
    std::vector<View> parts;
    // With no header the result holds just the box. detail() passes std::nullopt for its first and
    // last sections and for the bucket note.
    if (header)
        parts.push_back(view::text(*header)
                            .font(Design::scaled(TextStyle::Subheadline))
                            .fontWeight(view::Weight::semibold)
                            .foreground(Color::secondary()));
    parts.push_back(view::vstack(view::HAlign::Leading, 8, std::move(rows))
                        .padding(10)
                        .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::leading})
                        .background(view::roundedRectangle(8).fill(Color::primary().opacity(0.04))));
    return view::vstack(view::HAlign::Leading, 6, std::move(parts));
}

// A row with one button at its trailing end.
View trailing(const View& button)
{
    return view::hstack(view::VAlign::Center, 0, {view::spacer(0), button});
}

// The kind picker: a pop-up button over the kinds a user can add by hand.
View kindPicker(const QString& kind, std::function<void(const QString&)> pick, const QString& id)
{
    std::vector<view::MenuItem> items;
    // A kind that isn't among the choices checks no item, since the check mark is a plain
    // comparison with each choice's kind.
    for (const ConnectionKindChoice& choice : ConnectionKinds::choices()) {
        view::MenuItem item;
        item.label = choice.label;
        item.checked = choice.kind == kind;
        // Each item keeps its own copy of the callback and of the kind string, because `choice` is
        // a reference that ends with its loop step while the action runs when the user picks.
        item.action = [pick, value = choice.kind] { pick(value); };
        items.push_back(std::move(item));
    }
    return PopUpButton{ConnectionKinds::choice(kind).label, std::move(items), QStringLiteral("Kind")}.body().id(id);
}

view::Font monospacedCaption()
{
    // Changes a copy of the scaled caption font, so the test result follows the same scaling as
    // the other captions and differs only in being monospaced.
    view::Font font = Design::scaled(TextStyle::Caption);
    font.monospaced = true;
    return font;
}

QString hostPrompt()
{
    // Shown in an empty host field by both the add form and the detail, which keeps the example
    // and the "(optional)" mark alike in the two places.
    return QString(Model::exampleHost) + QStringLiteral(" (optional)");
}

} // namespace

View ConnectionsView::body() const
{
    // The parts are collected in a vector because the banner is there only part of the time;
    // without it the two panes are the stack's single child.
    std::vector<View> parts;
    if (!model->trusted())
        parts.push_back(banner());
    // The list has a set width, so the pane takes up the slack: it has a least width of detailMin
    // and no upper limit. With 190 for the list, 1 for the divider and 340 for the pane, the least
    // width is 531, which is minWidth in the header.
    parts.push_back(view::hstack(
        view::VAlign::Top, 0,
        {sidebar(), view::divider(),
         pane().frame(view::Frame{.minWidth = detailMin, .maxWidth = view::infinity, .maxHeight = view::infinity})}));
    return view::vstack(view::HAlign::Leading, 0, std::move(parts))
        .frame(view::Frame{.maxWidth = view::infinity, .minHeight = minHeight, .maxHeight = view::infinity});
}

View ConnectionsView::banner() const
{
    // The button captures this copy of the pointer and not `this`, since the view can be a
    // temporary, as in ConnectionsView{model}.body(), and be gone before anything is pressed. The
    // other methods that hand out callbacks do the same.
    const std::shared_ptr<ConnectionsModel> m = model;
    // The warning is framed to an unlimited width, so it takes the room left in the row and pushes
    // the button to the trailing end. The result of review() is dropped; the text shown for a
    // problem comes from reviewProblem() below.
    std::vector<View> lines{
        view::hstack(view::VAlign::Center, 8,
                     {view::hstack(view::VAlign::Center, 6,
                                   {view::symbol(QStringLiteral("exclamationmark.shield")),
                                    view::text(QStringLiteral("Your connections were changed outside Merrowby. "
                                                              "Fetches that use a key are refused until you look."))})
                          .font(Design::scaled(TextStyle::Callout))
                          .foreground(Color::hue(view::Hue::Orange))
                          .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::leading}),
                      view::button(QStringLiteral("Review…"), [m] { (void)m->review(); }).id("review")})};
    if (const std::optional<QString>& problem = model->reviewProblem())
        lines.push_back(caption(*problem, Color::hue(view::Hue::Red)).id(QStringLiteral("review.problem")));
    return view::vstack(view::HAlign::Leading, 4, std::move(lines))
        .padding(10)
        .background(Color::primary().opacity(0.06))
        .id(QStringLiteral("banner"));
}

View ConnectionsView::sidebar() const
{
    const std::shared_ptr<ConnectionsModel> m = model;
    std::vector<View> rows;
    const std::optional<QString>& selected = model->selected();
    for (const QString& name : model->names()) {
        // The record is looked up for each name on each build, so the summary and the hover text
        // come from the model's present data and not from the detail's unsaved edits.
        const JSONValue record = model->all().value(name);
        // Falls back from host to endpoint to an empty string, one step for each field that isn't
        // a string. A host that is present but an empty string still counts as found, and then the
        // endpoint isn't used.
        const QString hover =
            record["host"].stringValue().value_or(record["endpoint"].stringValue().value_or(QString()));
        const View label =
            view::vstack(view::HAlign::Leading, 2,
                         {view::text(name).font(Design::scaled(TextStyle::Callout)).fontWeight(view::Weight::medium),
                          view::text(ConnectionsModel::summary(&record))
                              .font(Design::scaled(TextStyle::Caption))
                              .foreground(Color::secondary())
                              .lineLimit(1)
                              .help(hover)})
                .padding(view::EdgesHorizontal, 8)
                .padding(view::EdgesVertical, 4)
                .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::leading});
        // Compares an optional with a string: with nothing selected this is false for each name,
        // so no row is highlighted.
        const bool on = selected == name;
        // Selected and unselected rows have the same structure and differ in the fill alone,
        // accent or clear. The name is captured by copy because the loop's reference doesn't last
        // until the press.
        rows.push_back(view::button(label.background(view::roundedRectangle(6).fill(on ? Color::accent().opacity(0.25)
                                                                                       : Color::clear())),
                                    [m, name] { m->select(name); })
                           .buttonStyle(view::ButtonStyle::plain())
                           .accessibilityValue(on ? QStringLiteral("Selected") : QString())
                           .id(QStringLiteral("row:") + name));
    }
    // The scroll area takes the height that is left, and the bar is a sibling below it, so the add
    // button stays in place however long the list is.
    const View list = view::scroll(view::vstack(view::HAlign::Leading, 2, std::move(rows)).padding(6))
                          .frame(view::Frame{.maxWidth = view::infinity, .maxHeight = view::infinity});
    const View bar = view::hstack(view::VAlign::Center, 0,
                                  {view::button(view::symbol(QStringLiteral("plus")), [m] { m->startAdding(); })
                                       .buttonStyle(view::ButtonStyle::plain())
                                       .help(QStringLiteral("Add a connection"))
                                       .id(QStringLiteral("add")),
                                   view::spacer()})
                         .padding(6);
    return view::vstack(view::HAlign::Leading, 0, {list, view::divider(), bar})
        .frame(view::Frame{.width = sidebarWidth, .maxHeight = view::infinity});
}

View ConnectionsView::pane() const
{
    // Adding is tested before the selection, so an open add form covers the detail of a connection
    // that is still selected.
    if (model->adding())
        return view::scroll(addForm().padding(16)).id(QStringLiteral("form"));
    // The pointer is null when there is no detail to show. It is used only while the tree is
    // built; the callbacks made in detail() go back to the model and don't hold on to it. The name
    // in the id sets one connection's detail apart from another's.
    if (const ConnectionsModel::ConnectionDetail* d = model->detail())
        return view::scroll(detail(*d).padding(16)).id(QStringLiteral("detail:") + d->name);
    // Reached with neither a form nor a detail. An empty list gets the hint on how to begin; a
    // list with entries just asks for a selection.
    const QString text = model->names().isEmpty()
                             ? QStringLiteral("No connections yet. Press + to add one, or let an app's setup sheet "
                                              "ask for its key.")
                             : QStringLiteral("Select a connection");
    return view::text(text)
        .foreground(Color::secondary())
        .multilineTextAlignment(view::TextAlignment::Center)
        .padding()
        .frame(view::Frame{.maxWidth = view::infinity, .maxHeight = view::infinity})
        .id(QStringLiteral("placeholder"));
}

View ConnectionsView::addForm() const
{
    const std::shared_ptr<ConnectionsModel> m = model;
    const ConnectionsModel::AddConnectionForm& f = model->form();
    // Makes the change callback for one field of the form from a pointer to that member. For
    // example, edit(&AddConnectionForm::name) gives a function that writes the typed text to
    // form.name. Holding the member and not the address of a string lets the write land in
    // whichever form the model passes in at that time.
    const auto edit = [m](QString ConnectionsModel::AddConnectionForm::*member) {
        return [m, member](const QString& text) {
            // The inner lambda captures by reference, so this relies on editForm() running it
            // before returning.
            m->editForm([&](ConnectionsModel::AddConnectionForm& form) { form.*member = text; });
        };
    };
    std::vector<View> rows{
        row(QStringLiteral("Name"), field(QStringLiteral("Name"), f.name, QStringLiteral("github-work"),
                                          edit(&ConnectionsModel::AddConnectionForm::name))
                                        .id(QStringLiteral("form.name"))),
        row(QStringLiteral("Kind"),
            kindPicker(f.kind, edit(&ConnectionsModel::AddConnectionForm::kind), QStringLiteral("form.kind"))
                .id("form.kind")),
        row(QStringLiteral("Only for host"), field(QStringLiteral("Only for host"), f.host, hostPrompt(),
                                                   edit(&ConnectionsModel::AddConnectionForm::host))
                                                 .id(QStringLiteral("form.host"))),
    };
    // The extra rows follow the kind in the form, which the picker above writes through edit().
    // Choosing "api_key" brings the Header row on the next build, "basic" brings Username, and
    // other kinds bring neither. Changing the kind doesn't clear text typed in a row that is now
    // hidden; this view leaves that to the model.
    if (f.kind == QLatin1String("api_key"))
        rows.push_back(
            row(QStringLiteral("Header"), field(QStringLiteral("Header"), f.header, QStringLiteral("X-API-Key"),
                                                edit(&ConnectionsModel::AddConnectionForm::header))
                                              .id(QStringLiteral("form.header"))));
    if (f.kind == QLatin1String("basic"))
        rows.push_back(row(QStringLiteral("Username"), field(QStringLiteral("Username"), f.user, QString(),
                                                             edit(&ConnectionsModel::AddConnectionForm::user))
                                                           .id(QStringLiteral("form.user"))));
    // The title of the secret's row depends on the kind, so it is looked up again on each build.
    // The last argument to field(), true, is passed for secrets only and makes the field a secure
    // one.
    const QString secretTitle = ConnectionKinds::choice(f.kind).secretTitle;
    rows.push_back(
        row(secretTitle, field(secretTitle, f.key, QString(), edit(&ConnectionsModel::AddConnectionForm::key), true)
                             .id(QStringLiteral("form.key"))));
    rows.push_back(
        caption(QStringLiteral("Stored only in your keyring. Apps and agents never see it."), Color::secondary()));
    if (f.problem)
        rows.push_back(caption(*f.problem, Color::hue(view::Hue::Red)).id(QStringLiteral("form.problem")));

    // The leading spacer pushes both buttons to the trailing end, and Return triggers Add. The
    // result of save() is dropped here, and the reason for a refusal is shown by the form's
    // problem caption.
    const View buttons = view::hstack(
        view::VAlign::Center, 8,
        {view::spacer(),
         view::button(QStringLiteral("Cancel"), [m] { m->cancelAdding(); }).id(QStringLiteral("form.cancel")),
         view::button(QStringLiteral("Add"), [m] { (void)m->save(); })
             .keyboardShortcut(QStringLiteral("Return"))
             .id(QStringLiteral("form.add"))});
    return view::vstack(view::HAlign::Leading, 14,
                        {section(QStringLiteral("New connection"), std::move(rows)), buttons});
}

View ConnectionsView::detail(const ConnectionsModel::ConnectionDetail& d) const
{
    const std::shared_ptr<ConnectionsModel> m = model;
    // The same scheme as in addForm(), but writing to the detail through editDetail(). It too
    // relies on the inner lambda being run before the call returns.
    const auto edit = [m](QString ConnectionsModel::ConnectionDetail::*member) {
        return [m, member](const QString& text) {
            m->editDetail([&](ConnectionsModel::ConnectionDetail& detail) { detail.*member = text; });
        };
    };
    const QStringList users = model->usedBy(d.name);
    // These rows can't be edited. The key is shown only as saved or not, from the keySaved flag,
    // and its text is not part of the view.
    std::vector<View> sections{section(
        std::nullopt,
        {row(QStringLiteral("Name"), view::text(d.name).textSelection(true).id(QStringLiteral("detail.name"))),
         row(QStringLiteral("Key"),
             view::text(d.keySaved ? QStringLiteral("Saved in the keyring") : QStringLiteral("Not on this computer"))
                 .id(QStringLiteral("detail.key"))),
         row(QStringLiteral("Used by"),
             view::text(users.isEmpty() ? QStringLiteral("No apps") : users.join(QStringLiteral(", ")))
                 .id(QStringLiteral("detail.users")))})};

    // Tests the kind in the stored record, d.info, and not d.kind, which the picker edits, so a
    // choice in the picker doesn't switch branches. A record without a kind string goes to the
    // else branch. Bucket connections get the note in place of the sending, key and test sections.
    if (d.info["kind"].stringValue() == QStringLiteral("s3")) {
        sections.push_back(section(
            std::nullopt, {caption(QStringLiteral("A storage bucket's keys. Change them from the app's ⋯ › Settings… "
                                                  "› Use a bucket…."),
                                   Color::secondary())
                               .id(QStringLiteral("detail.bucket"))}));
    } else {
        std::vector<View> how{
            row(QStringLiteral("Kind"),
                kindPicker(d.kind, edit(&ConnectionsModel::ConnectionDetail::kind), QStringLiteral("detail.kind"))
                    .id("detail.kind")),
            row(QStringLiteral("Only for host"), field(QStringLiteral("Only for host"), d.host, hostPrompt(),
                                                       edit(&ConnectionsModel::ConnectionDetail::host))
                                                     .id(QStringLiteral("detail.host"))),
        };
        // Offers a query parameter beside the header, which the add form doesn't. As there, the
        // rows follow the picker's present choice, before Save Details is pressed.
        if (d.kind == QLatin1String("api_key")) {
            how.push_back(
                row(QStringLiteral("Header"), field(QStringLiteral("Header"), d.header, QStringLiteral("X-API-Key"),
                                                    edit(&ConnectionsModel::ConnectionDetail::header))
                                                  .id(QStringLiteral("detail.header"))));
            how.push_back(row(QStringLiteral("Or query parameter"),
                              field(QStringLiteral("Or query parameter"), d.query, QStringLiteral("api_key (optional)"),
                                    edit(&ConnectionsModel::ConnectionDetail::query))
                                  .id(QStringLiteral("detail.query"))));
        }
        // Details and key have separate buttons and separate model calls, so the kind or host can
        // be changed without typing the key again.
        how.push_back(trailing(view::button(QStringLiteral("Save Details"), [m] {
                                   m->saveDetails();
                               }).id(QStringLiteral("detail.saveDetails"))));
        sections.push_back(section(QStringLiteral("How the key is sent"), std::move(how)));

        std::vector<View> replace;
        // The username sits with the key because both go in through Save Key. It is bound to
        // newUser, a field of its own, so typing here leaves the rest of the detail alone.
        if (d.kind == QLatin1String("basic"))
            replace.push_back(row(QStringLiteral("Username"), field(QStringLiteral("Username"), d.newUser, QString(),
                                                                    edit(&ConnectionsModel::ConnectionDetail::newUser))
                                                                  .id(QStringLiteral("detail.newUser"))));
        const QString keyTitle = ConnectionKinds::choice(d.kind).newSecretTitle;
        replace.push_back(
            row(keyTitle, field(keyTitle, d.newKey, QString(), edit(&ConnectionsModel::ConnectionDetail::newKey), true)
                              .id(QStringLiteral("detail.newKey"))));
        // Stays disabled until a new key is typed. A new username alone doesn't enable it.
        replace.push_back(trailing(view::button(QStringLiteral("Save Key"), [m] { m->saveKey(); })
                                       .disabled(d.newKey.isEmpty())
                                       .id(QStringLiteral("detail.saveKey"))));
        sections.push_back(section(QStringLiteral("Replace key"), std::move(replace)));
        sections.push_back(testSection(d));
    }

    // Added after the branches, so bucket connections can be deleted here too. The message, when
    // there is one, sits above the button.
    std::vector<View> last;
    if (d.message)
        last.push_back(caption(*d.message, Color::secondary()).id(QStringLiteral("detail.message")));
    last.push_back(trailing(
        view::button(
            QStringLiteral("Delete Connection…"), [m] { (void)m->confirmDelete(); }, view::ButtonRole::Destructive)
            .id(QStringLiteral("detail.delete"))));
    sections.push_back(section(std::nullopt, std::move(last)));
    return view::vstack(view::HAlign::Leading, 14, std::move(sections));
}

View ConnectionsView::testSection(const ConnectionsModel::ConnectionDetail& d) const
{
    const std::shared_ptr<ConnectionsModel> m = model;
    const QString typedHost = d.host.isEmpty() ? QString(Model::exampleHost) : d.host;
    std::vector<View> rows{
        row(QStringLiteral("URL"),
            field(QStringLiteral("URL"), d.testURL, QStringLiteral("https://") + typedHost + QStringLiteral("/v1/…"),
                  [m](const QString& text) {
                      m->editDetail([&](ConnectionsModel::ConnectionDetail& detail) { detail.testURL = text; });
                  })
                .id(QStringLiteral("detail.testURL")))};
    // The hint is advice and doesn't hold back the Send button.
    if (Connections::isBareHost(d.testURL)) {
        const QString host = QUrl(d.testURL.trimmed()).host();
        rows.push_back(caption(QStringLiteral("Add an endpoint path, e.g. https://")
                                   + (host.isEmpty() ? QString(Model::exampleHost) : host)
                                   + QStringLiteral("/v1/balance. Most APIs answer 404 for the host alone."),
                               Color::secondary())
                           .id(QStringLiteral("detail.hint")));
    }
    // Disabled while a test runs, so a second one can't be started from here, and also while there
    // is no URL to send to.
    rows.push_back(view::hstack(
        view::VAlign::Center, 0,
        {view::button(d.testing ? QStringLiteral("Testing…") : QStringLiteral("Send GET"), [m] { m->startTest(); })
             .disabled(d.testing || d.testURL.isEmpty())
             .id(QStringLiteral("detail.send")),
         view::spacer()}));
    // Success and failure share one text and differ in colour. The line limit keeps a long answer
    // from stretching the pane, and the text can be selected for copying.
    if (d.result)
        rows.push_back(view::text(d.result->text)
                           .font(monospacedCaption())
                           .foreground(d.result->ok ? Color::primary() : Color::hue(view::Hue::Red))
                           .textSelection(true)
                           .lineLimit(ConnectionsModel::resultLines)
                           .fixedSize(false, true)
                           .id(QStringLiteral("detail.result")));
    return section(QStringLiteral("Test"), std::move(rows));
}

} // namespace merrowby
