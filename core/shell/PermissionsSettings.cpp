/*
 * Builds the Permissions pane as a view tree from the faces in `apps`. body() makes one section
 * for each face, and section() turns the face's grant record into rows through entryRow(), adding
 * a warning row when missingCount() is above zero. The buttons change nothing themselves: they
 * pass the app id, and for a revoke the entry's text, to the handlers. What is drawn follows
 * `apps` alone, so a revoked entry stays visible until the pane is built again with new faces.
 */
#include "core/shell/PermissionsSettings.h"

#include "core/grants/Grants.h"
#include "core/platform/Platforms.h"
#include "core/shell/AppViews.h"
#include "core/shell/ApprovalView.h"
#include "core/shell/PaneForm_p.h"
#include "core/shell/SettingsForm.h"
#include "core/view/View.h"

namespace merrowby {

using view::Color;
using view::TextStyle;
using view::View;

namespace {

// Marks a connection in the text handed to `revoke` and in the view ids, so a connection and a
// permission with the same name stay apart. Whoever handles `revoke` tells the two by this prefix,
// so both sides must change together.
const QString connectionPrefix = QStringLiteral("connection:");

// A granted entry: its sentence (Markdown of the program's own words, what came from the
// document escaped) over its exact text, and "Revoke".
View entryRow(const QString& id, const QString& text, const QString& words,
              const std::function<void(const QString&, const QString&)>& revoke)
{
    view::Font mono = Design::scaled(TextStyle::Caption);
    mono.monospaced = true;
    return view::hstack(view::VAlign::Center, 8,
                        {view::vstack(view::HAlign::Leading, 1,
                                      {view::text(ApprovalView::markdownText(words))
                                           .font(Design::scaled(TextStyle::Callout))
                                           .fixedSize(false, true),
                                       view::text(text).font(mono).foreground(Color::tertiary()).lineLimit(1)}),
                         view::spacer(),
                         PaneForm::smallButton(
                             QStringLiteral("Revoke"),
                             [revoke, id, text] {
                                 // smallButton() tests only the action it is given, which here is
                                 // this lambda and so is never empty. Without the test, an unset
                                 // handler would throw std::bad_function_call on a click. The
                                 // captures are copies, so the button doesn't depend on the pane
                                 // object staying alive.
                                 if (revoke)
                                     revoke(id, text);
                             },
                             view::ButtonRole::Destructive)
                             .id(QStringLiteral("revoke:") + id + u'/' + text)})
        .id(QStringLiteral("granted:") + id + u'/' + text);
}

} // namespace

// Faces are copied out, so the result stays valid after `faces` is gone. body() applies no such
// filter itself and draws whatever it is given.
std::vector<AppFace> PermissionsSettings::listed(const std::vector<AppFace>& faces)
{
    std::vector<AppFace> out;
    for (const AppFace& face : faces)
        if (face.hasStore && face.grants)
            out.push_back(face);
    return out;
}

// Permissions and connections count alike: two missing permissions and one missing connection give
// 3.
int PermissionsSettings::missingCount(const AppFace& app)
{
    const Grants::Missing missing = Grants::missing(app.document, app.grants);
    return int(missing.permissions.size() + missing.connections.size());
}

// The count goes in as it is, so 0 would still produce a warning sentence; section() asks for the
// text only when the count is above 0.
QString PermissionsSettings::missingText(int count)
{
    return QString::number(count) + QStringLiteral(" not allowed: parts of this app won't run");
}

View PermissionsSettings::section(const AppFace& app) const
{
    const QString id = app.id;
    std::vector<View> rows;
    // A face without a grant record gives two empty lists, so section() also works on an app that
    // listed() would have left out.
    const QStringList granted = app.grants ? app.grants->granted : QStringList();
    const QStringList connections = app.grants ? app.grants->connections : QStringList();
    for (const QString& permission : granted)
        rows.push_back(entryRow(id, permission, Grants::markdownWords(permission, Platforms::macos), handlers.revoke));
    // The sentence is made from the bare name, while the exact text and the revoke call carry the
    // prefix: "mail" is revoked as "connection:mail".
    for (const QString& name : connections)
        rows.push_back(entryRow(id, connectionPrefix + name, Grants::connectionWords(name), handlers.revoke));
    // Tests what was granted, not what is missing, so this line and the warning can both appear:
    // an app with no grants and two missing entries shows them together.
    if (granted.isEmpty() && connections.isEmpty())
        rows.push_back(view::text(QStringLiteral("Nothing beyond showing its widget."))
                           .font(Design::scaled(TextStyle::Callout))
                           .foreground(Color::secondary())
                           .id(QStringLiteral("nothing:") + id));
    // The row exists only while something is missing, and it comes after the granted entries.
    if (const int count = missingCount(app); count > 0) {
        const Color orange = Color::hue(view::Hue::Orange);
        rows.push_back(
            view::hstack(view::VAlign::Center, 8,
                         {view::hstack(view::VAlign::Center, 4,
                                       {view::symbol(QStringLiteral("exclamationmark.triangle")).foreground(orange),
                                        SettingsForm::warning(missingText(count))}),
                          view::spacer(),
                          PaneForm::smallButton(QStringLiteral("Allow Again…"),
                                                [allow = handlers.allowAgain, id] {
                                                    if (allow)
                                                        allow(id);
                                                })
                              .id(QStringLiteral("allow:") + id)})
                .id(QStringLiteral("missing:") + id));
    }
    const View header =
        view::hstack(view::VAlign::Center, 8,
                     {AppIcon{app, 18, AppIcon::Style::Filled}.body(),
                      view::text(PaneForm::appName(app.document, id)).fontWeight(view::Weight::semibold).lineLimit(1)});
    return PaneForm::section(header, std::move(rows)).id(QStringLiteral("perms:") + id);
}

View PermissionsSettings::body() const
{
    if (apps.empty())
        return SettingsForm::form({view::text(QStringLiteral("No approved apps yet."))
                                       .foreground(Color::secondary())
                                       .id(QStringLiteral("perms.empty"))});
    std::vector<View> sections;
    for (const AppFace& app : apps)
        sections.push_back(section(app));
    return SettingsForm::form(std::move(sections));
}

} // namespace merrowby
