/*
 * Draws the archived apps from the view's fields alone: filtered() picks the rows, detail() writes
 * their second line, and body() puts the search field above and the footnote below. Typing calls
 * setSearch and the buttons call restore; neither changes anything here, so the host has to store
 * the outcome and draw the view again with new values. Ages are measured against the `now` passed
 * in and stand still between drawings.
 */
#include "core/shell/ArchivedView.h"

#include "core/cards/Design.h"
#include "core/pipes/Formatters.h"
#include "core/time/Instant.h"
#include "core/view/View.h"

#include <QLocale>

namespace merrowby {

using view::Color;
using view::TextStyle;
using view::View;

namespace {

// Spaces and tabs only: a line end is part of what was typed.
QString trimmedSpaces(const QString& text)
{
    // The kept text is the range from start up to, but not including, end. For a space, a tab,
    // "cup" and a space, start stops at 2 and end at 5, so three characters are taken. For blanks
    // alone start reaches end, the second loop does not run and the result is empty.
    qsizetype start = 0, end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

std::vector<StoreFiles::ArchivedApp> ArchivedView::filtered(const std::vector<StoreFiles::ArchivedApp>& apps,
                                                            const QString& search)
{
    const QString q = trimmedSpaces(search).toLower();
    // An empty or blank search keeps the whole list, in the order given.
    if (q.isEmpty())
        return apps;
    std::vector<StoreFiles::ArchivedApp> out;
    // The name is lower-cased to meet the lower-cased query, so "CUP" finds "Tea Cup"; the id is
    // compared as it stands.
    for (const StoreFiles::ArchivedApp& app : apps)
        if (app.name.toLower().contains(q) || app.id.contains(q))
            out.push_back(app);
    return out;
}

QString ArchivedView::detail(const StoreFiles::ArchivedApp& app, const QDateTime& now)
{
    // Whatever is not exactly "scratch" reads as Kept, an unknown or empty kind included.
    const QString kind = app.kind == QLatin1String("scratch") ? QStringLiteral("Scratch") : QStringLiteral("Kept");
    return kind + QStringLiteral(" · archived ")
           + Formatters::agoNamed(Instant(app.archivedAt), Instants::fromDateTime(now), QLocale());
}

QString ArchivedView::footnote()
{
    // The 30 days are only words here, so the text has to change along with the rule that deletes
    // the apps.
    return QStringLiteral(
        "Scratch apps are deleted 30 days after they're archived. Kept apps stay here until you restore them.");
}

View ArchivedView::body() const
{
    std::vector<View> items;
    view::TextInput field;
    // The field shows the host's `search`, the same text that filters the list below, so setSearch
    // has to store each edit for the two to stay in step.
    field.text = search;
    field.placeholder = QStringLiteral("Search");
    field.onEdit = [set = setSearch](const QString& text) {
        if (set)
            set(text);
    };
    items.push_back(view::textInput(std::move(field))
                        .frame(view::Frame{.maxWidth = view::infinity})
                        .padding(view::EdgesHorizontal, 7)
                        .padding(view::EdgesVertical, 4)
                        .background(view::roundedRectangle(6).fill(Color::primary().opacity(0.045)))
                        .overlay(view::roundedRectangle(6).strokeBorder(Color::primary().opacity(0.2), 0.5))
                        .accessibilityLabel(QStringLiteral("Search"))
                        .id(QStringLiteral("archived.search")));
    // The height is fixed to what the text needs, so a long message wraps over several lines
    // instead of being cut off.
    if (problem)
        items.push_back(view::text(*problem)
                            .font(Design::scaled(TextStyle::Caption))
                            .foreground(Color::hue(view::Hue::Red))
                            .fixedSize(false, true)
                            .id(QStringLiteral("archived.problem")));

    const std::vector<StoreFiles::ArchivedApp> shown = filtered(apps, search);
    if (shown.empty()) {
        // Tells an empty archive from a search that excludes everything: `apps` is the unfiltered
        // list, `shown` what the search left.
        items.push_back(view::text(apps.empty() ? QStringLiteral("Nothing archived.") : QStringLiteral("No matches."))
                            .foreground(Color::secondary())
                            .frame(view::Frame{.maxWidth = view::infinity, .maxHeight = view::infinity})
                            .id(QStringLiteral("archived.empty")));
    } else {
        std::vector<View> rows;
        for (const StoreFiles::ArchivedApp& app : shown) {
            const bool scratch = app.kind == QLatin1String("scratch");
            const auto restoring = restore;
            // Makes the click action for one button. The app is captured by copy because `app`
            // refers into `shown`, which is destroyed when body() returns, before any click.
            auto bringBack = [restoring, app](bool asScratch) {
                return [restoring, app, asScratch] {
                    if (restoring)
                        restoring(app, asScratch);
                };
            };
            // Restore brings an app back as the kind it was: a scratch app calls restore with
            // true, a kept one with false.
            std::vector<View> line{
                view::vstack(view::HAlign::Leading, 2,
                             {view::text(app.name)
                                  .font(Design::scaled(TextStyle::Callout))
                                  .fontWeight(view::Weight::medium)
                                  .lineLimit(1),
                              view::text(detail(app, now))
                                  .font(Design::scaled(TextStyle::Caption))
                                  .foreground(Color::secondary())
                                  .lineLimit(1)}),
                view::spacer(),
                view::button(QStringLiteral("Restore"), bringBack(scratch))
                    .fixedSize()
                    .id(QStringLiteral("restore:") + app.folder),
            };
            // Keep restores a scratch app as a kept one by passing false. For a kept app it would
            // do the same as Restore, so it is left out there.
            if (scratch)
                line.push_back(view::button(QStringLiteral("Keep"), bringBack(false))
                                   .fixedSize()
                                   .id(QStringLiteral("keep:") + app.folder));
            // A divider goes before each row but the first, so three apps give five entries and
            // none ends the list.
            if (!rows.empty())
                rows.push_back(view::divider());
            // Row and button ids are built from the folder, so two archived apps need different
            // folders for their ids to stay distinct.
            rows.push_back(
                view::hstack(view::VAlign::Center, 8, std::move(line)).id(QStringLiteral("archived:") + app.folder));
        }
        items.push_back(view::vstack(view::HAlign::Leading, 6, std::move(rows))
                            .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::topLeading})
                            .id(QStringLiteral("archived.list")));
    }
    // Added outside the branches above, so the rule about deletion is also shown when the list is
    // empty.
    items.push_back(view::text(footnote())
                        .font(Design::scaled(TextStyle::Caption))
                        .foreground(Color::secondary())
                        .fixedSize(false, true));
    return view::vstack(view::HAlign::Leading, 10, std::move(items))
        .padding(16)
        .frame(
            view::Frame{.maxWidth = view::infinity, .minHeight = minHeight, .alignment = view::Alignment::topLeading});
}

} // namespace merrowby
