/*
 * Keeps what the preview window shows (the file list, the selection, the reload count and the one
 * model read for the selection) and builds the window's views from it. A click in the sidebar
 * calls `select`, which tells the observers; the redraw that follows builds `body`, whose `detail`
 * asks `model` for the file, so a file is read while drawing and not when it is selected. `model`
 * reads again only when `detailIdentity` differs from the one it last read for. The views hold the
 * harness by plain pointer, also inside their click handlers, so it must outlive them.
 */
#include "core/shell/PreviewHarness.h"

#include "core/cards/Design.h"
#include "core/shell/PreviewDetail.h"
#include "core/shell/PreviewModel.h"

#include <QFileInfo>

#include <algorithm>

namespace merrowby {

using view::Color;
using view::ColorScheme;
using view::View;

namespace {

// QFileInfo takes the name from the path's text alone, so a file that has since been deleted still
// gets its row and its place in the sort.
QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// ---- the harness's state --------------------------------------------------------------------

PreviewHarness::PreviewHarness(QStringList files) : m_files(std::move(files)) {}

// The methods here set their fields first and call this last, because an observer may read the
// harness straight away.
void PreviewHarness::changed()
{
    m_changed.notify();
}

// Selecting the current item again returns before notifying, so it costs no redraw. After a real
// change the old file's model stays in `m_model` until `model` is next called.
void PreviewHarness::select(std::optional<PreviewItem> item)
{
    if (item == m_selection)
        return;
    m_selection = std::move(item);
    changed();
}

void PreviewHarness::appear()
{
    if (!m_selection)
        select(PreviewItem::menu());
}

// Sets the selection directly rather than through `select`, so the longer list and the new
// selection arrive in one notification. Choosing the file that is already selected leaves its
// identity as it was, so it isn't read again; only `reload` does that.
void PreviewHarness::opened(const std::optional<QStringList>& chosen)
{
    if (!chosen)
        return;
    for (const QString& path : *chosen)
        if (!m_files.contains(path))
            m_files.append(path);
    m_selection = chosen->isEmpty() ? std::nullopt : std::optional<PreviewItem>(PreviewItem::file(chosen->front()));
    changed();
}

// With examples a, b and listed files b, c the joined list is a, b, b, c, and the second b is
// dropped. Paths are compared as text, so two spellings of one file count as two. The sort is
// stable: files of the same name in different folders keep the joined order, examples first.
void PreviewHarness::reload(const QStringList& examples)
{
    QStringList files;
    for (const QString& path : examples + m_files)
        if (!files.contains(path))
            files.append(path);
    // Plain code-point order of the names: upper case before lower case.
    std::stable_sort(files.begin(), files.end(),
                     [](const QString& a, const QString& b) { return fileName(a).compare(fileName(b)) < 0; });
    m_files = std::move(files);
    // The new count turns an identity such as "/d/a.json#0" into "/d/a.json#1", so the next
    // `model` call reads the file again although its path is the same.
    ++m_reloads;
    changed();
}

std::optional<QString> PreviewHarness::detailIdentity() const
{
    if (!m_selection || m_selection->kind != PreviewItem::Kind::File)
        return std::nullopt;
    return m_selection->path + u'#' + QString::number(m_reloads);
}

// Holds one model at a time, and hands out the same one on every redraw until the identity
// changes. It runs while drawing, so it doesn't notify by itself: that would ask for another
// redraw from inside one. The watch it sets captures `this`, so the harness must stay at one
// address while it holds a model.
std::shared_ptr<PreviewModel> PreviewHarness::model()
{
    const std::optional<QString> identity = detailIdentity();
    if (!identity) {
        m_modelWatch.reset();
        m_model.reset();
        m_modelIdentity.clear();
        return nullptr;
    }
    if (m_model && m_modelIdentity == *identity)
        return m_model;
    // The old watch goes before the model is replaced, so a late change in the old model, which a
    // view may still hold, no longer redraws through this harness.
    m_modelWatch.reset();
    m_model = PreviewModel::read(m_selection->path);
    m_modelIdentity = *identity;
    m_cardCount = int(m_model->cards().size());
    m_shownSections = firstSections;
    // What a field writes and the event line redraw the detail.
    m_modelWatch = m_model->observe([this] { changed(); });
    return m_model;
}

// With five cards the count goes 1, 2, 4, 8 in three calls and the fourth returns false; it may
// end above the number of cards.
bool PreviewHarness::showMore()
{
    // Asked after every frame: the model as last read, its cards counted once.
    if (!m_model || m_shownSections >= m_cardCount)
        return false;
    m_shownSections *= 2;
    changed();
    return true;
}

// ---- the menu in both looks ----------------------------------------------------------------

Color MenuPreview::background(ColorScheme scheme)
{
    const double level = scheme == ColorScheme::Dark ? 0.16 : 0.97;
    return Color::rgba(level, level, level, 1);
}

View MenuPreview::body() const
{
    std::vector<View> copies;
    // `colorScheme` comes after the fill and the outline, so it covers them as well as the menu.
    // The ids tell the two otherwise equal copies apart.
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark})
        copies.push_back(
            menu.body()
                .background(view::roundedRectangle(radius).fill(background(scheme)))
                .overlay(view::roundedRectangle(radius).stroke(Color::separator(), 1))
                .colorScheme(scheme)
                .id(scheme == ColorScheme::Dark ? QStringLiteral("menu.dark") : QStringLiteral("menu.light")));
    // The two paddings add up: 24 all round and 40 more on top leave 64 above the copies.
    const View row = view::hstack(view::VAlign::Top, spacing, std::move(copies))
                         .padding(padding)
                         .padding(view::EdgeTop, topPadding)
                         .frame({.maxWidth = view::infinity, .alignment = view::Alignment::topLeading});
    return view::scroll(row, true, false, true);
}

// ---- the window's content ------------------------------------------------------------------

QString PreviewHarnessView::rowID(const PreviewItem& item, int place)
{
    // The place is an index into the current list, so a file's row id can change when a reload
    // sorts the list anew.
    return item.kind == PreviewItem::Kind::Menu ? QStringLiteral("preview.row.menu")
                                                : QStringLiteral("preview.row.%1").arg(place);
}

View PreviewHarnessView::sidebar() const
{
    const std::optional<PreviewItem> selected = harness ? harness->selection() : std::nullopt;
    // Click handlers run after this call has returned, so they copy the pointer and the item,
    // while `row` itself may capture by reference. Holding the item and not its place, a handler
    // still selects the right file if the order has changed.
    PreviewHarness* shared = harness;
    const auto row = [&](const QString& title, const PreviewItem& item, int place) {
        // An empty selection equals no item, so no row is highlighted then.
        const bool chosen = selected == item;
        const View label = view::text(title)
                               .lineLimit(1)
                               .foreground(chosen ? Color::white() : Color::primary())
                               .padding(view::EdgesHorizontal, 8)
                               .padding(view::EdgesVertical, 4)
                               .frame({.maxWidth = view::infinity, .alignment = view::Alignment::leading})
                               .background(view::roundedRectangle(6).fill(chosen ? Color::accent() : Color::clear()));
        return view::button(label,
                            [shared, item] {
                                if (shared)
                                    shared->select(item);
                            })
            .buttonStyle(view::ButtonStyle::plain())
            .accessibilityLabel(title)
            .accessibilityValue(chosen ? QStringLiteral("selected") : QString())
            .id(rowID(item, place));
    };
    const auto heading = [](const QString& title) {
        return view::text(title)
            .font(Design::scaled(view::TextStyle::Caption).withWeight(view::Weight::semibold))
            .foreground(Color::secondary())
            .padding(view::EdgeInsets{10, 8, 2, 8});
    };
    std::vector<View> rows{heading(QStringLiteral("Shell")), row(menuRow, PreviewItem::menu(), 0),
                           heading(QStringLiteral("Files"))};
    const QStringList files = harness ? harness->files() : QStringList();
    for (int place = 0; place < files.size(); ++place)
        rows.push_back(row(fileName(files[place]), PreviewItem::file(files[place]), place));
    const View list = view::vstack(view::HAlign::Leading, 2, std::move(rows))
                          .padding(10)
                          .frame({.maxWidth = view::infinity, .alignment = view::Alignment::topLeading});
    return view::scroll(list, true, false, true)
        .frame({.width = sidebarWidth, .maxHeight = view::infinity, .alignment = view::Alignment::topLeading})
        .background(Color::primary().opacity(0.035))
        .id(QStringLiteral("preview.sidebar"));
}

View PreviewHarnessView::toolbar() const
{
    const auto item = [](const QString& symbol, const QString& title, std::function<void()> action) {
        return view::button(view::hstack(view::VAlign::Center, 4, {view::symbol(symbol), view::text(title)}),
                            std::move(action));
    };
    return view::hstack(
               view::VAlign::Center, 8,
               {item(QStringLiteral("folder"), QStringLiteral("Open…"), open).id(QStringLiteral("preview.open")),
                item(QStringLiteral("arrow.clockwise"), QStringLiteral("Reload"), reload)
                    .keyboardShortcut(QStringLiteral("r"), view::KeyCtrl)
                    .id(QStringLiteral("preview.reload")),
                view::spacer()})
        .padding(view::EdgesHorizontal, 12)
        .padding(view::EdgesVertical, 8)
        .frame({.maxWidth = view::infinity});
}

// The braces around `PreviewDetail`'s values matter: they are evaluated left to right, so `model`
// has already set the section count back for a new file when `shownSections` reads it. The
// identity can be dereferenced there because the selection is known to be a file.
View PreviewHarnessView::detail() const
{
    const std::optional<PreviewItem> selected = harness ? harness->selection() : std::nullopt;
    if (!selected)
        return view::text(QStringLiteral("Pick a JSON file"))
            .foreground(Color::secondary())
            .frame({.maxWidth = view::infinity, .maxHeight = view::infinity})
            .id(QStringLiteral("preview.none"));
    // `menu` is called on each draw of this branch; without one the detail is empty but keeps its
    // id.
    if (selected->kind == PreviewItem::Kind::Menu)
        return (menu ? menu().body() : view::empty()).id(QStringLiteral("preview.menu"));
    // A new identity is a new detail: it starts from its first look over its new model.
    return PreviewDetail{harness->model(), harness->shownSections()}.body().id(QStringLiteral("preview.file.")
                                                                               + *harness->detailIdentity());
}

View PreviewHarnessView::body() const
{
    const View right = view::vstack(
        view::HAlign::Leading, 0,
        {toolbar(), view::divider(),
         detail().frame(
             {.maxWidth = view::infinity, .maxHeight = view::infinity, .alignment = view::Alignment::topLeading})});
    return view::hstack(view::VAlign::Top, 0, {sidebar(), view::divider(), right})
        .frame({.minWidth = minWidth, .maxWidth = view::infinity, .minHeight = minHeight, .maxHeight = view::infinity})
        .font(Design::scaled(view::TextStyle::Body))
        .id(QStringLiteral("preview.root"));
}

} // namespace merrowby
