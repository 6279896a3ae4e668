/*
 * Turns one JSON value into a foldable outline. body() gets the value from shownValue(), answers
 * an empty one with a single small line, and otherwise has TreeRows::build() flatten it into rows,
 * which it draws in order. A row's JSON Pointer ties the steps together: build() forms it with
 * escaped(), the view state keeps the pointers of toggled rows, and the copy action gives it to
 * TreeRows::value() to find the value again. So escaped() and value() must stay exact inverses.
 */
#include "core/cards/CardEnvironment.h"
#include "core/cards/Design.h"
#include "core/cards/TreePart_p.h"
#include "core/expr/Bindings.h"
#include "core/pipes/Formatters.h"
#include "core/text/DrawableText.h"
#include "core/text/Unicode.h"
#include "core/view/View.h"

#include <algorithm>

namespace merrowby {

using namespace view;

namespace TreeRows {

namespace {

// kindStyle() compares these words as text, so the two must change together. An object is what
// remains when the other tests fail.
QString kindOf(const JSONValue& value)
{
    if (value.isNull())
        return QStringLiteral("null");
    if (value.boolValue())
        return QStringLiteral("boolean");
    if (value.numberValue())
        return QStringLiteral("number");
    if (value.stringValue())
        return QStringLiteral("string");
    if (value.arrayValue())
        return QStringLiteral("array");
    return QStringLiteral("object");
}

// UTF-16 units ordered as the code points they belong to: surrogates after the rest of the BMP.
bool codePointLess(const QString& left, const QString& right)
{
    // Comparing raw units would put surrogate pairs before U+E000 to U+FFFF. The rank lifts
    // 0xD800–0xDFFF to 0xF800–0xFFFF and lowers 0xE000–0xFFFF to 0xD800–0xF7FF: U+FF5E ranks
    // 0xF75E, below the 0xF83D that begins U+1F600.
    const auto rank = [](char16_t unit) {
        return unit >= 0xD800 && unit <= 0xDFFF ? unit + 0x2000 : unit >= 0xE000 ? unit - 0x800 : unit;
    };
    const qsizetype shared = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < shared; ++i)
        if (left[i] != right[i])
            return rank(left[i].unicode()) < rank(right[i].unicode());
    return left.size() < right.size();
}

// Points into the value it was taken from, which must outlive it unchanged.
struct Child {
    QString key;
    const JSONValue* value;
};

std::vector<Child> childrenOf(const JSONValue& value)
{
    std::vector<Child> children;
    if (const JSONArray* array = value.arrayValue()) {
        for (std::size_t i = 0; i < array->size(); ++i)
            children.push_back({QString::number(i), &(*array)[i]});
    } else if (const JSONObject* object = value.objectValue()) {
        std::vector<std::pair<QString, const JSONObject::Member*>> sorted;
        for (const JSONObject::Member& member : *object)
            sorted.emplace_back(Unicode::nfc(member.key), &member);
        // Sorted by NFC form, but the child keeps its key as written, because TreeRows::value()
        // finds members by that key. Keys with the same NFC form stay in the object's own order.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return codePointLess(a.first, b.first); });
        for (const auto& [nfcKey, member] : sorted)
            children.push_back({member->key, &member->value});
    }
    return children;
}

// The text with line feeds as "⏎", cut to its first 199 characters and "…" when it is longer
// than 200; `cut` says whether it was.
QString shortened(QString text, bool& cut)
{
    text.replace(QLatin1Char('\n'), QChar(0x23CE));
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    // Both ends count as boundaries, so 201 characters give 202 of them. That text is cut at
    // bounds[199], where its 200th character starts.
    cut = qsizetype(bounds.size()) - 1 > longestPreview;
    return cut ? text.left(bounds[longestPreview - 1]) + QChar(0x2026) : text;
}

} // namespace

QString escaped(const QString& key)
{
    QString step = key;
    // "~" goes first: the other way round, the "~" written for "/" would be escaped again and
    // "a/b" would become "a~01b".
    step.replace(QLatin1Char('~'), QLatin1String("~0"));
    step.replace(QLatin1Char('/'), QLatin1String("~1"));
    return step;
}

Lines build(const JSONValue& root, int64_t open, const QSet<QString>& toggled, int64_t limit)
{
    Lines lines;
    struct Visit {
        const JSONValue* value;
        std::optional<QString> key;
        QString id;
        int depth;
    };
    // Depth first with a stack of its own, so a deep value can't run out the thread's stack.
    std::vector<Visit> pending{{&root, std::nullopt, QString(), 0}};
    while (!pending.empty()) {
        const Visit visit = std::move(pending.back());
        pending.pop_back();
        // Reached only while a row is still waiting, so a value of exactly `limit` rows leaves
        // `more` false. A limit of 0 or less gives no rows and sets `more`.
        if (int64_t(lines.rows.size()) >= limit) {
            lines.more = true;
            break;
        }
        const std::vector<Child> children = childrenOf(*visit.value);
        Row row;
        row.id = visit.id;
        row.depth = visit.depth;
        row.key = visit.key;
        row.preview = preview(*visit.value);
        row.kind = kindOf(*visit.value);
        row.container = visit.value->arrayValue() || visit.value->objectValue();
        // A toggled id reverses the default set by `open`. With open 1 the root (depth 0) starts
        // open and "/a" (depth 1) closed; toggling flips either. Empty containers stay closed
        // regardless.
        row.open = row.container && !children.empty() && ((visit.depth < open) != toggled.contains(visit.id));
        lines.rows.push_back(row);
        // Pushed last to first, so the first child is popped next and its whole subtree comes
        // before its sibling.
        if (row.open)
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                pending.push_back(
                    {child->value, child->key, visit.id + QLatin1Char('/') + escaped(child->key), visit.depth + 1});
    }
    return lines;
}

QString preview(const JSONValue& value)
{
    if (const std::optional<QString> text = value.stringValue()) {
        bool cut = false;
        // The prefix may end inside a character, but that end is never drawn: either the cut falls
        // before it or the whole text is counted again below.
        QString shown = shortened(text->left(previewPrefix), cut);
        // Counted in a prefix first, so a huge text costs no more than its start; a prefix of
        // fewer than 201 very long characters is counted again over the whole text.
        if (!cut && text->size() > previewPrefix)
            shown = shortened(*text, cut);
        return QLatin1Char('"') + shown + QLatin1Char('"');
    }
    if (const JSONArray* array = value.arrayValue())
        return array->size() == 1 ? QStringLiteral("[1 item]") : QStringLiteral("[%1 items]").arg(array->size());
    if (const JSONObject* object = value.objectValue())
        return object->size() == 1 ? QStringLiteral("{1 field}") : QStringLiteral("{%1 fields}").arg(object->size());
    if (value.isNull())
        return QStringLiteral("null");
    return value.plainText();
}

Color kindStyle(const QString& kind)
{
    if (kind == QLatin1String("string"))
        return Color::hue(Hue::Green);
    if (kind == QLatin1String("number"))
        return Color::hue(Hue::Blue);
    if (kind == QLatin1String("boolean"))
        return Color::hue(Hue::Orange);
    return Color::secondary();
}

JSONValue value(const QString& pointer, const JSONValue& root)
{
    if (pointer.isEmpty())
        return root;
    QStringList segments = pointer.split(QLatin1Char('/'));
    segments.removeFirst(); // the empty text before the first "/"
    const JSONValue* at = &root;
    for (QString segment : segments) {
        // Undoes escaped() in the opposite order, so "~01" becomes "~1". Were "~0" undone first,
        // the resulting "~1" would then turn into "/".
        segment.replace(QLatin1String("~1"), QLatin1String("/"));
        segment.replace(QLatin1String("~0"), QLatin1String("~"));
        if (const JSONObject* object = at->objectValue()) {
            at = object->find(segment);
        } else if (const JSONArray* array = at->arrayValue()) {
            bool whole = false;
            const qlonglong index = segment.toLongLong(&whole);
            at = whole && index >= 0 && index < qlonglong(array->size()) ? &(*array)[std::size_t(index)] : nullptr;
        } else {
            at = nullptr;
        }
        // Stops before the next step reads through a null pointer. The caller can't tell this
        // result from a null stored in the tree.
        if (!at)
            return JSONValue();
    }
    return *at;
}

} // namespace TreeRows

namespace {

Font monospacedFont()
{
    Font font = Font::system(12);
    font.monospaced = true;
    return font;
}

} // namespace

JSONValue TreePart::shownValue() const
{
    const JSONValue written = part.value(QStringLiteral("tree"));
    const std::optional<QString> source = written.stringValue();
    // A string is taken as an expression and evaluated in the card's scope; a value of another
    // type is drawn as written.
    return source ? Bindings::evaluate(*source, context.scope) : written;
}

View TreePart::body() const
{
    const JSONValue root = shownValue();
    const JSONValue emptyWritten = part.value(QStringLiteral("empty"));
    const auto small = [](const QString& line) {
        return text(Unicode::drawable(line, false))
            .font(Design::fixed(11, Weight::regular))
            .foreground(Color::secondary());
    };
    const JSONArray* array = root.arrayValue();
    const JSONObject* object = root.objectValue();
    // Only null, [] and {} count as empty; an empty string, 0 or false still gets its line.
    if (root.isNull() || (array && array->empty()) || (object && object->isEmpty())) {
        std::optional<QString> empty;
        // The text must be a string that evaluates to a string; otherwise the dash is drawn.
        if (const std::optional<QString> source = emptyWritten.stringValue())
            empty = Bindings::evaluate(*source, context.scope).stringValue();
        return small(empty.value_or(QStringLiteral("—")));
    }
    const int64_t open = part.value(QStringLiteral("open")).intValue().value_or(1);
    const int64_t limit = part.value(QStringLiteral("limit")).intValue().value_or(TreeRows::defaultLimit);
    const bool inWidget = context.inWidget;
    // The lambda holds copies, so it doesn't depend on this TreePart still existing.
    return build([root, open, limit, inWidget, small](BuildScope& scope) {
        const State<QSet<QString>> toggled = scope.state<QSet<QString>>(QStringLiteral("toggled"), QSet<QString>());
        // `toggled` holds the ids turned from their default, not the open ones. A widget passes an
        // empty set, so `open` alone decides there.
        const TreeRows::Lines lines = TreeRows::build(root, open, inWidget ? QSet<QString>() : toggled.get(), limit);
        const CardEnvironment::CopyText* copier =
            scope.environment().value<CardEnvironment::CopyText>(CardEnvironment::copyText);
        // Copied so that the menu action owns it when it runs later. With none in the environment
        // it stays empty, and the action does nothing.
        const CardEnvironment::CopyText copy = copier ? *copier : CardEnvironment::CopyText();
        std::vector<View> rows;
        for (const TreeRows::Row& row : lines.rows) {
            Frame mark;
            mark.width = 10;
            // No height of its own: a clear mark that took the height offered would make leaf
            // lines taller than the lines with a chevron.
            Frame blank = mark;
            blank.height = 0;
            const View chevron =
                row.container ? symbol(row.open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"))
                                    .font(Font::system(9, Weight::semibold))
                                    .foreground(Color::secondary())
                                    .frame(mark)
                              : rectangle().fill(Color::clear()).frame(blank);
            std::vector<View> parts{chevron};
            if (row.key)
                parts.push_back(
                    text(Unicode::drawable(*row.key, false) + QLatin1Char(':')).foreground(Color::secondary()));
            // A preview shows its value as written, tabs and carriage returns included; other
            // controls and bidi marks still can't act.
            parts.push_back(text(Unicode::drawableAsWritten(row.preview))
                                .lineLimit(1)
                                .foreground(row.container ? Color::secondary() : TreeRows::kindStyle(row.kind)));
            Frame full;
            full.maxWidth = infinity;
            full.alignment = Alignment::leading;
            // Depth 3 is inset 42 points; depth 20 and anything deeper, 280.
            View line = hstack(VAlign::FirstTextBaseline, 4, std::move(parts))
                            .font(monospacedFont())
                            .padding(EdgeLeading, std::min(row.depth, deepestIndent) * indent)
                            .frame(full);
            if (inWidget) {
                rows.push_back(line.id(row.id));
                continue;
            }
            if (row.container)
                line = button(line,
                              [toggled, id = row.id] {
                                  // Pressing a toggled row removes its id and so restores the
                                  // default; pressing any other row adds its id.
                                  QSet<QString> flipped = toggled.get();
                                  if (!flipped.remove(id))
                                      flipped.insert(id);
                                  toggled.set(flipped);
                              })
                           .buttonStyle(ButtonStyle::plain())
                           .accessibilityValue(row.open ? QStringLiteral("Open") : QStringLiteral("Closed"));
            // The text is formed only when the entry is chosen: a line's value may be the whole tree.
            line = line.contextMenu({MenuItem{
                .label = QStringLiteral("Copy Value"), .action = [copy, root, id = row.id] {
                    if (!copy)
                        return;
                    // Looked up in the root these rows were built from, so the copy matches the
                    // line drawn. A string is copied whole, without its preview's quotes or cut;
                    // other values become JSON text.
                    const JSONValue picked = TreeRows::value(id, root);
                    copy(picked.stringValue() ? *picked.stringValue() : Formatters::jsonText(picked, QString()), false);
                }}});
            rows.push_back(line.id(row.id));
        }
        if (lines.more)
            rows.push_back(small(QStringLiteral("More rows not shown")));
        Frame full;
        full.maxWidth = infinity;
        full.alignment = Alignment::leading;
        return vstack(HAlign::Leading, lineSpacing, std::move(rows)).frame(full);
    });
}

} // namespace merrowby
