/*
 * Turns a request's JSON into a panel and keeps the values its card edits. The helpers in ShowUI
 * read the title and card from the request, write edits into a set of named roots and read the
 * "ui" root back as the result. The view's body() stacks a row naming who asks, the title and,
 * when there is one, the card, which gets the roots to read and the view's submit and write
 * callbacks.
 */
#include "core/shell/ShowUIView.h"

#include "core/agent/AgentRules.h"
#include "core/cards/CardView.h"
#include "core/cards/Design.h"
#include "core/cards/Shortcuts.h"
#include "core/expr/Scope.h"
#include "core/text/DrawableText.h"
#include "core/view/View.h"

#include <limits>

namespace merrowby {

namespace ShowUI {

// A missing title and one that isn't a text both give an empty string.
QString title(const JSONValue& request)
{
    const JSONValue* value = request.member(QStringLiteral("title"));
    return value ? value->stringValue().value_or(QString()) : QString();
}

JSONValue card(const JSONValue& request)
{
    const JSONValue* value = request.member(QStringLiteral("card"));
    return value ? *value : JSONValue();
}

// An empty path replaces the whole root. With root "ui" and path ["size"], the current "ui" value
// goes through AgentRules::setting and the result takes its place, leaving the other roots alone.
void write(JSONObject& roots, const QString& root, const QStringList& path, const JSONValue& value)
{
    if (path.isEmpty()) {
        roots.insert(root, value);
        return;
    }
    roots.insert(root, AgentRules::setting(roots.value(root), path, value));
}

// An edit with an empty path can leave something other than an object under "ui"; that case, like
// a missing root, gives an empty object, so callers can rely on getting an object.
JSONValue values(const JSONObject& roots)
{
    const JSONValue* ui = roots.find(QStringLiteral("ui"));
    return ui && ui->isObject() ? *ui : JSONValue(JSONObject());
}

JSONValue panelButton(const QString& label, const QString& submit, bool isDefault)
{
    JSONObject part{{QStringLiteral("button"), label},
                    {QStringLiteral("submit"), submit},
                    {QStringLiteral("style"), isDefault ? QStringLiteral("primary") : QStringLiteral("secondary")}};
    // Return belongs to the default button alone, so a panel should have at most one.
    if (isDefault)
        part.insert(QStringLiteral("keys"), QStringLiteral("return"));
    return JSONValue(std::move(part));
}

} // namespace ShowUI

view::View ShowUIView::body() const
{
    using namespace view;

    // Drawn by the program itself, never by the agent's request: whose question this is. The name
    // is the client's own, so it is drawn on one line with its control characters made visible.
    const QString client = Unicode::drawable(askedBy, false).trimmed();
    const View asker =
        hstack(VAlign::Center, 6,
               {text(QStringLiteral("Merrowby")).font(Design::scaled(TextStyle::Caption)).fontWeight(600),
                text(QStringLiteral("Asked by ") + (client.isEmpty() ? QStringLiteral("an MCP client") : client))
                    .font(Design::scaled(TextStyle::Caption))
                    .foreground(Color::secondary())
                    .lineLimit(1)
                    .id(QStringLiteral("asked-by")),
                spacer(),
                button(symbol(QStringLiteral("xmark"))
                           .font(Design::scaled(TextStyle::Caption))
                           .accessibilityLabel(QStringLiteral("Close")),
                       [close = close] {
                           if (close)
                               close();
                       })
                    .buttonStyle(ButtonStyle::plain())
                    .foreground(Color::secondary())
                    .keyboardShortcut(QStringLiteral("Escape"))
                    .id(QStringLiteral("close"))});

    std::vector<View> rows{
        asker,
        text(Unicode::drawable(title, true)).font(Design::scaled(TextStyle::Headline)).id(QStringLiteral("title"))};
    if (!card.isNull()) {
        // The two empty lambdas make those callbacks do nothing, including the one that takes a
        // URL.
        CardContext context(
            Scope(roots, locale, timeZone, now), CardWidth::Default, std::nullopt, false, {},
            [](const QString&, const JSONObject&) {}, submit, [](const QUrl&) {}, write);
        // Escape is the panel's close key, never a button's of the card.
        context.reservedKeys = {*Shortcuts::keyEquivalent(QStringLiteral("escape"))};
        // The context is moved from here, so its reserved keys have to be set before this line.
        rows.push_back(CardView(card, std::nullopt, std::nullopt, std::move(context), {}).body());
    }
    // The local hides the member of the same name, hence this->width. The fixed frame is applied
    // after the padding, so the padding counts within the panel's width instead of widening it.
    Frame width;
    width.width = this->width;
    width.alignment = Alignment::leading;
    Frame fill;
    fill.maxWidth = std::numeric_limits<double>::infinity();
    fill.alignment = Alignment::leading;
    return vstack(HAlign::Leading, ShowUI::panelSpacing, std::move(rows))
        .frame(fill)
        .padding(ShowUI::panelPadding)
        .frame(width)
        .font(Design::scaled(TextStyle::Body));
}

} // namespace merrowby
