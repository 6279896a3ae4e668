// The approval sheet's content: its sections, the permission lines, the differences box, the
// scripts section, the risk box and the button bar.

#include "core/shell/ApprovalView.h"

#include "core/cards/Design.h"
#include "core/cards/RichText.h"
#include "core/grants/Binaries.h"
#include "core/grants/Grants.h"
#include "core/network/OAuth.h"
#include "core/network/RemoteImages.h"
#include "core/permissions/Permission.h"
#include "core/platform/Platforms.h"
#include "core/shell/ThemeStore.h"
#include "core/shell/WindowGeometry.h"
#include "core/text/DrawableText.h"
#include "core/text/MarkdownInline.h"
#include "core/text/Unicode.h"
#include "core/view/Symbols.h"

#include <algorithm>

namespace merrowby {

using namespace view;

namespace {

QString textMember(const JSONValue& value, const QString& key)
{
    const JSONValue* member = value.member(key);
    return member ? member->stringValue().value_or(QString()) : QString();
}

bool isText(const JSONValue& value, const QString& key)
{
    const JSONValue* member = value.member(key);
    return member && member->isString();
}

Font style(TextStyle textStyle)
{
    return Design::scaled(textStyle);
}

Font semibold(TextStyle textStyle)
{
    return Design::scaled(textStyle).withWeight(Weight::semibold);
}

Font monospaced(Font font)
{
    font.monospaced = true;
    return font;
}

// One line of outside text, drawn as it is.
View plain(const QString& text)
{
    return view::text(Unicode::drawable(text, false));
}

// A symbol in front of a title that wraps; the title starts `labelIndent` from the leading edge.
View label(const QString& symbolName, const View& title, std::optional<Color> symbolColor = std::nullopt)
{
    View icon = view::symbol(symbolName);
    if (symbolColor)
        icon = icon.foreground(*symbolColor);
    return hstack(VAlign::FirstTextBaseline, 8,
                  {icon.frame({.width = ApprovalView::labelIndent - 8, .alignment = Alignment::center}),
                   title.frame({.maxWidth = infinity, .alignment = Alignment::leading})});
}

View indented(const View& content)
{
    return content.padding(EdgeLeading, ApprovalView::labelIndent);
}

View checkBox(bool on)
{
    return view::symbol(on ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"))
        .foreground(on ? Color::tint() : Color::secondary())
        .accessibilityHidden();
}

} // namespace

// ---- what the view works out ----------------------------------------------------------------

InstallRisk::Level ApprovalView::risk() const
{
    return InstallRisk::level(request.document, request.newOnly, request.verifiedSource.has_value());
}

std::vector<ApprovalView::Section> ApprovalView::sections() const
{
    std::vector<Section> out{Section::Header};
    if (isText(request.document, QStringLiteral("description")))
        out.push_back(Section::Description);
    if (!request.changes.empty())
        out.push_back(Section::Changes);
    if (request.changes.empty() || !shownPermissions().isEmpty() || !request.connections.isEmpty()
        || !signInLines().isEmpty())
        out.push_back(Section::Permissions);
    if (!scriptNames().isEmpty())
        out.push_back(Section::Scripts);
    if (risk() != InstallRisk::Level::None)
        out.push_back(Section::Risk);
    return out;
}

QString ApprovalView::appName() const
{
    if (isText(request.document, QStringLiteral("name")))
        return textMember(request.document, QStringLiteral("name"));
    if (isText(request.document, QStringLiteral("app")))
        return textMember(request.document, QStringLiteral("app"));
    return QStringLiteral("App");
}

QString ApprovalView::allowTitle() const
{
    if (request.scratch)
        return QStringLiteral("Allow for this app");
    if (!request.changes.empty())
        return QStringLiteral("Allow update");
    return QStringLiteral("Allow and add");
}

bool ApprovalView::allowEnabled(bool understood) const
{
    return understood || risk() != InstallRisk::Level::Acknowledge;
}

QString ApprovalView::permissionHeading() const
{
    if (request.scratch)
        return QStringLiteral("This throwaway app also needs:");
    if (request.newOnly)
        return QStringLiteral("This update also wants to:");
    return QStringLiteral("It will be able to:");
}

QStringList ApprovalView::shownPermissions() const
{
    if (request.newOnly)
        return *request.newOnly;
    QStringList out;
    if (const JSONArray* permissions = request.document[QStringLiteral("permissions")].arrayValue()) {
        for (const JSONValue& element : *permissions) {
            if (const std::optional<QString> text = element.stringValue())
                out.append(*text);
        }
    }
    return out;
}

QStringList ApprovalView::signInLines() const
{
    // An update names only what is new, and sign-ins are not among the new permissions.
    return request.newOnly ? QStringList() : OAuth::words(request.document);
}

QString ApprovalView::permissionWords(const QString& text) const
{
    const std::optional<Permission> permission = Permission::parse(text);
    if (permission
        && (permission->kind == Permission::Kind::FilesWrite || permission->kind == Permission::Kind::FilesRead)) {
        const JSONValue setting = request.document[QStringLiteral("settings")][permission->value];
        const QString type = textMember(setting, QStringLiteral("type"));
        const bool write = permission->kind == Permission::Kind::FilesWrite;
        // The picker's starting place comes from the document: escaped like every such fragment.
        const QString pickerNote = isText(setting, QStringLiteral("default"))
                                       ? QStringLiteral(" (the picker starts at ")
                                             + MarkdownInline::escaped(textMember(setting, QStringLiteral("default")))
                                             + u')'
                                       : QString();
        if (write && type == u"storage")
            return QStringLiteral(
                "Save into a place you choose (a folder on this computer, or an S3-compatible bucket)");
        if (type == u"file")
            return (write ? QStringLiteral("Change one file you choose") : QStringLiteral("Read one file you choose"))
                   + pickerNote;
    }
    if (permission && permission->kind == Permission::Kind::Net) {
        if (RemoteImages::imageHosts(request.document).contains(permission->value)
            && !RemoteImages::fetchHosts(request.document).contains(permission->value))
            return QStringLiteral("Connect to ") + MarkdownInline::escaped(permission->value)
                   + QStringLiteral(", to load images");
    }
    return Grants::markdownWords(text, Platforms::macos);
}

QString ApprovalView::permissionCaption(const QString& text) const
{
    const std::optional<Permission> permission = Permission::parse(text);
    if (!permission || permission->kind != Permission::Kind::Cli)
        return text;
    const std::optional<QUrl> found = Binaries::resolve(permission->value, programFolders);
    return text + QStringLiteral(" · ")
           + (found ? found->toLocalFile() : permission->value + QStringLiteral(" isn't installed"));
}

std::vector<AppDiff::Change> ApprovalView::shownChanges(const std::vector<AppDiff::Change>& changes, bool showingAll)
{
    if (showingAll || changes.size() <= std::size_t(changesShown))
        return changes;
    return {changes.begin(), changes.begin() + changesShown};
}

std::optional<QString> ApprovalView::moreTitle(std::size_t count, bool showingAll)
{
    if (count <= std::size_t(changesShown))
        return std::nullopt;
    if (showingAll)
        return QStringLiteral("Show fewer");
    return QStringLiteral("Show ") + QString::number(count - changesShown) + QStringLiteral(" more");
}

QStringList ApprovalView::scriptNames() const
{
    const JSONObject* scripts = request.document[QStringLiteral("scripts")].objectValue();
    return scripts ? Unicode::sortedByCodePoints(scripts->keys()) : QStringList();
}

QString ApprovalView::scriptText(const QString& name) const
{
    return request.document[QStringLiteral("scripts")][name].stringValue().value_or(QString());
}

Text ApprovalView::markdownText(const QString& markdown)
{
    Text t;
    for (const RichText::Span& span : RichText::inlineMarkdown(markdown, false, false, false)) {
        TextRun r = run(Unicode::drawable(span.text, false));
        if (span.strong)
            r.weight = Weight::bold;
        r.italic = span.emphasis;
        r.monospaced = span.code;
        t.runs.push_back(std::move(r));
    }
    return t;
}

void ApprovalView::allow(bool understood) const
{
    if (risk() == InstallRisk::Level::Acknowledge && understood && log) {
        const std::optional<QString> app = request.document[QStringLiteral("app")].stringValue();
        JSONObject data;
        data.insert(QStringLiteral("version_hash"), JSONValue(InstallRisk::versionHash(request.document)));
        try {
            log->append(QStringLiteral("install.acknowledged"), app, std::nullopt, JSONValue(std::move(data)),
                        Origin::user().text(), clock ? clock() : QDateTime::currentDateTime());
        } catch (const Error&) {
            // A record that couldn't be written doesn't change the answer.
        }
    }
    if (done)
        done(true);
}

// ---- the view -------------------------------------------------------------------------------

namespace {

View header(const ApprovalView& v)
{
    const Frame tile{.width = 44, .height = 44};
    View icon;
    if (v.request.icon) {
        icon = image(Image{.data = *v.request.icon, .resizable = true, .contentMode = ContentMode::Fill})
                   .frame(tile)
                   .clipShape(ShapeGeometry::rounded(10));
    } else {
        const QString named = textMember(v.request.document, QStringLiteral("icon"));
        const QString name = Symbols::exists(named) ? named : QStringLiteral("square.stack");
        icon = symbol(name)
                   .font(Font::system(22, Weight::medium))
                   .foreground(Color::white())
                   .frame(tile)
                   .background(roundedRectangle(10).fill(Color::tint()));
    }
    return hstack(VAlign::Center, 12,
                  {icon.accessibilityHidden(), vstack(HAlign::Leading, 2,
                                                      {plain(v.appName()).font(style(TextStyle::Headline)),
                                                       plain(QStringLiteral("From ") + v.request.from)
                                                           .font(style(TextStyle::Subheadline))
                                                           .foreground(Color::secondary())})});
}

View changeRow(const AppDiff::Change& change, int index)
{
    return build([change](BuildScope& scope) {
               State<bool> open = scope.state<bool>(QStringLiteral("open"), false);
               std::vector<View> rows{label(QStringLiteral("arrow.triangle.2.circlepath"),
                                            text(ApprovalView::markdownText(change.summary)))
                                          .font(style(TextStyle::Callout))};
               if (change.detail != change.summary) {
                   rows.push_back(
                       indented(button(open.get() ? QStringLiteral("Hide details") : QStringLiteral("Details"),
                                       [open] { open.set(!open.get()); })
                                    .buttonStyle(ButtonStyle::link())
                                    .font(style(TextStyle::Caption))));
                   if (open.get())
                       rows.push_back(indented(text(Unicode::drawable(change.detail, true))
                                                   .font(monospaced(Font::system(11)))
                                                   .foreground(Color::secondary())
                                                   .textSelection(true)));
               }
               return vstack(HAlign::Leading, 3, std::move(rows));
           })
        .id(QStringLiteral("change:") + QString::number(index));
}

View changesBox(const std::vector<AppDiff::Change>& changes)
{
    return build([changes](BuildScope& scope) {
               State<bool> showingAll = scope.state<bool>(QStringLiteral("showingAll"), false);
               std::vector<View> rows{
                   text(QStringLiteral("What it will do differently:")).font(semibold(TextStyle::Callout))};
               const std::vector<AppDiff::Change> shown = ApprovalView::shownChanges(changes, showingAll.get());
               for (std::size_t i = 0; i < shown.size(); ++i)
                   rows.push_back(changeRow(shown[i], int(i)));
               if (const std::optional<QString> more = ApprovalView::moreTitle(changes.size(), showingAll.get()))
                   rows.push_back(button(*more, [showingAll] {
                                      showingAll.set(!showingAll.get());
                                  }).controlSize(ControlSize::Small));
               return vstack(HAlign::Leading, 8, std::move(rows))
                   .padding(10)
                   .frame({.maxWidth = infinity, .alignment = Alignment::leading})
                   .background(roundedRectangle(8).fill(Color::accent().opacity(0.08)));
           })
        .id(QStringLiteral("changes"));
}

View permissionList(const ApprovalView& v)
{
    std::vector<View> rows{text(v.permissionHeading()).font(semibold(TextStyle::Callout))};
    const QStringList permissions = v.shownPermissions();
    const QStringList signIns = v.signInLines();
    for (const QString& name : v.request.connections)
        rows.push_back(label(QStringLiteral("key"), text(ApprovalView::markdownText(Grants::connectionWords(name))))
                           .font(style(TextStyle::Callout))
                           .id(QStringLiteral("connection:") + name));
    for (const QString& line : signIns)
        rows.push_back(label(QStringLiteral("person.badge.key"), plain(line))
                           .font(style(TextStyle::Callout))
                           .id(QStringLiteral("signin:") + line));
    if (permissions.isEmpty() && v.request.connections.isEmpty() && signIns.isEmpty())
        rows.push_back(text(QStringLiteral("Nothing beyond showing its cards."))
                           .font(style(TextStyle::Callout))
                           .foreground(Color::secondary()));
    for (const QString& permission : permissions)
        rows.push_back(
            vstack(HAlign::Leading, 1,
                   {label(Grants::symbol(permission), text(ApprovalView::markdownText(v.permissionWords(permission))))
                        .font(style(TextStyle::Callout)),
                    indented(plain(v.permissionCaption(permission))
                                 .font(style(TextStyle::Caption))
                                 .foreground(Color::tertiary()))})
                .id(QStringLiteral("permission:") + permission));
    return vstack(HAlign::Leading, 8, std::move(rows));
}

// A script opens under its row, inside the sheet's scrolling sections: its text scrolls in a
// box of its own, so it never covers the answers and a click on them is never spent closing it.
View scriptRow(const QString& name, const QString& script)
{
    return build([name, script](BuildScope& scope) {
               State<bool> showing = scope.state<bool>(QStringLiteral("showing"), false);
               const bool open = showing.get();
               std::vector<View> rows{hstack(VAlign::Center, std::nullopt,
                                             {plain(name).font(monospaced(Font::system(TextStyle::Caption))), spacer(),
                                              button(open ? QStringLiteral("Hide") : QStringLiteral("View"),
                                                     [showing] { showing.set(!showing.get()); })
                                                  .controlSize(ControlSize::Small)
                                                  .id(QStringLiteral("view:") + name)})};
               // As tall as the script's lines, up to a box that leaves the rest of the sheet in view.
               const double boxHeight = std::min(ApprovalView::scriptHeight,
                                                 (script.count(u'\n') + 1) * ApprovalView::scriptLineHeight + 16);
               if (open)
                   rows.push_back(scroll(text(Unicode::drawable(script, true))
                                             .font(monospaced(Font::system(11)))
                                             .textSelection(true)
                                             .fixedSize()
                                             .frame({.maxWidth = infinity, .alignment = Alignment::topLeading})
                                             .padding(8),
                                         true, true, true)
                                      .frame({.height = boxHeight, .maxWidth = infinity})
                                      .background(roundedRectangle(6).fill(Color::primary().opacity(0.05)))
                                      .id(QStringLiteral("scriptText:") + name));
               return vstack(HAlign::Leading, 6, std::move(rows));
           })
        .id(QStringLiteral("script:") + name);
}

View scriptsSection(const ApprovalView& v)
{
    std::vector<View> rows{text(QStringLiteral("Scripts")).font(semibold(TextStyle::Callout))};
    for (const QString& name : v.scriptNames())
        rows.push_back(scriptRow(name, v.scriptText(name)));
    return vstack(HAlign::Leading, 4, std::move(rows));
}

View riskBox(const ApprovalView& v)
{
    const Color yellow = Color::hue(Hue::Yellow);
    return vstack(HAlign::Leading, 8,
                  {label(QStringLiteral("exclamationmark.triangle.fill"), text(InstallRisk::warning), yellow)
                       .font(style(TextStyle::Callout)),
                   indented(plain(QStringLiteral("Developer: ") + InstallRisk::developer(v.request.verifiedSource))
                                .font(style(TextStyle::Caption))
                                .foreground(Color::secondary()))})
        .padding(10)
        .frame({.maxWidth = infinity, .alignment = Alignment::leading})
        .background(roundedRectangle(8).fill(yellow.opacity(0.12)))
        .overlay(roundedRectangle(8).strokeBorder(yellow.opacity(0.45), 1));
}

View buttonBar(const ApprovalView& v, State<bool> understood)
{
    std::vector<View> rows;
    if (v.risk() == InstallRisk::Level::Acknowledge)
        rows.push_back(button(hstack(VAlign::FirstTextBaseline, 6,
                                     {checkBox(understood.get()),
                                      text(InstallRisk::acknowledgement).font(style(TextStyle::Callout))}),
                              [understood] { understood.set(!understood.get()); })
                           .buttonStyle(ButtonStyle::plain())
                           .accessibilityLabel(InstallRisk::acknowledgement)
                           .id(QStringLiteral("understood")));
    const auto done = v.done;
    rows.push_back(hstack(VAlign::Center, std::nullopt,
                          {spacer(),
                           button(QStringLiteral("Not now"),
                                  [done] {
                                      if (done)
                                          done(false);
                                  })
                               .keyboardShortcut(QStringLiteral("Escape"))
                               .id(QStringLiteral("notNow")),
                           button(v.allowTitle(), [v, understood] { v.allow(understood.get()); })
                               .keyboardShortcut(QStringLiteral("Return"))
                               .disabled(!v.allowEnabled(understood.get()))
                               .id(QStringLiteral("allow"))}));
    return vstack(HAlign::Leading, 10, std::move(rows))
        .padding(EdgeInsets{.top = 14, .leading = 24, .bottom = 14, .trailing = 24})
        .disabled(!v.armed);
}

} // namespace

View ApprovalView::body() const
{
    return build([self = *this](BuildScope& scope) {
        State<bool> understood = scope.state<bool>(QStringLiteral("understood"), false);
        std::vector<View> sections;
        for (Section section : self.sections()) {
            switch (section) {
            case Section::Header:
                sections.push_back(header(self));
                break;
            case Section::Description:
                sections.push_back(
                    text(Unicode::drawable(textMember(self.request.document, QStringLiteral("description")), true))
                        .font(style(TextStyle::Callout)));
                break;
            case Section::Changes:
                sections.push_back(changesBox(self.request.changes));
                break;
            case Section::Permissions:
                sections.push_back(permissionList(self).id(QStringLiteral("permissions")));
                break;
            case Section::Scripts:
                sections.push_back(scriptsSection(self).id(QStringLiteral("scripts")));
                break;
            case Section::Risk:
                sections.push_back(riskBox(self).id(QStringLiteral("risk")));
                break;
            }
        }
        const View column = vstack(HAlign::Leading, 16, std::move(sections))
                                .padding(24)
                                .frame({.maxWidth = infinity, .alignment = Alignment::leading});
        const View area = self.measuring ? column : scroll(column, true, false, true);
        return vstack(HAlign::Center, 0, {area, divider(), buttonBar(self, understood)}).frame({.width = width});
    });
}

// ---- the sheet ------------------------------------------------------------------------------

QString ApprovalView::title(const ApprovalRequest& request)
{
    const JSONValue* name = request.document.member(QStringLiteral("name"));
    const QString shown = name && name->isString() ? *name->stringValue() : QStringLiteral("app");
    return (request.changes.empty() ? QStringLiteral("Add ") : QStringLiteral("Update "))
           + Unicode::drawable(shown, false) + u'?';
}

double ApprovalView::contentHeight(double natural, std::optional<double> visibleHeight, double titleBar)
{
    if (!visibleHeight)
        return natural;
    return ShowUI::cappedHeight(natural, *visibleHeight, titleBar, 160);
}

View ApprovalView::content(const std::optional<Theme>& theme) const
{
    return Themed{true}.body(body().font(Design::scaled(TextStyle::Body)), theme, BorderBeam::Mode::Off);
}

} // namespace merrowby
