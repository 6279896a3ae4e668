/*
 * Draws a block of code in a box of fixed height, coloured by language or as a diff, with marks
 * laid over it and buttons for copying and revealing. shape() settles what depends on the part
 * alone: text, line counts, height, masking and the kind of copy button. body() then builds the
 * view in steps: it picks one way to make text runs, lays the marks over them, wraps them in a
 * scrolling or clipped box and adds the buttons. Positions of tokens and marks count grapheme
 * clusters, not UTF-16 units, and Characters translates between the two.
 */
#include "core/cards/CardEnvironment.h"
#include "core/cards/CodePart_p.h"
#include "core/cards/Design.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/Spinner.h"
#include "core/text/Syntax.h"
#include "core/text/Unicode.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace {

using namespace view;

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The characters of a text as UTF-16 ranges, each a grapheme cluster.
struct Characters {
    // `bounds` holds the start of each cluster and the end of the text, hence the 1 taken off in
    // size(): "a\r\nb" has the bounds 0, 1, 3, 4 and so 3 characters. The text is kept by
    // reference and must outlive this object.
    explicit Characters(const QString& text) : text(text), bounds(Unicode::graphemeBoundaries(text)) {}
    qsizetype size() const { return qsizetype(bounds.size()) - 1; }
    QString slice(qsizetype from, qsizetype to) const
    {
        return text.mid(bounds[size_t(from)], bounds[size_t(to)] - bounds[size_t(from)]);
    }
    // Looking at the first code point is enough: a carriage return with its line feed is one
    // cluster, so the pair counts as one break.
    bool lineBreak(qsizetype i) const { return isLineBreak(Unicode::codePointAt(text, bounds[size_t(i)])); }

    const QString& text;
    std::vector<qsizetype> bounds;
};

Color kindColour(Syntax::Kind kind)
{
    switch (kind) {
    case Syntax::Kind::Keyword:
    case Syntax::Kind::Tag:
        return Color::hue(Hue::Pink);
    case Syntax::Kind::String:
    case Syntax::Kind::Value:
        return Color::hue(Hue::Green);
    case Syntax::Kind::Number:
    case Syntax::Kind::Heading:
        return Color::hue(Hue::Blue);
    case Syntax::Kind::Literal:
        return Color::hue(Hue::Orange);
    case Syntax::Kind::Comment:
        return Color::hue(Hue::Gray);
    case Syntax::Kind::Key:
    case Syntax::Kind::Attribute:
        return Color::hue(Hue::Teal);
    case Syntax::Kind::Variable:
        return Color::hue(Hue::Indigo);
    }
    return Color::primary();
}

std::vector<TextRun> plain(const QString& text)
{
    return {run(text)};
}

// Lines of a text and whether it ends with a line break.
struct LineCount {
    qsizetype lines = 1;
    bool endsWithBreak = false;
    qsizetype lastBreakUnits = 0; // UTF-16 units of the final break
};

LineCount countLines(const QString& text)
{
    const Characters chars(text);
    LineCount count;
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (chars.lineBreak(i))
            ++breaks;
    }
    // A final break ends the last line and doesn't open another: "a\nb\n" has 2 breaks and 2
    // lines, "a\nb" has 1 break and 2 lines. An empty text counts as one line.
    count.endsWithBreak = chars.size() > 0 && chars.lineBreak(chars.size() - 1);
    // Two units for a carriage return with line feed, one for a lone line feed; body() chops this
    // many.
    if (count.endsWithBreak)
        count.lastBreakUnits = chars.bounds.back() - chars.bounds[chars.bounds.size() - 2];
    count.lines = breaks + 1 - (count.endsWithBreak ? 1 : 0);
    return count;
}

// The lines a wrapping box is estimated to need: each line's characters over the columns a
// line holds, at least one a line.
qsizetype wrappedLines(const QString& text)
{
    const Characters chars(text);
    qsizetype lines = 0;
    qsizetype length = 0;
    const auto endLine = [&] {
        // Rounds up: if a line held 40 columns, 85 characters would need 3 lines and 80 would need
        // 2. The maximum gives an empty line its one row.
        lines += std::max<qsizetype>(1, (length + CodePart::wrapColumns - 1) / CodePart::wrapColumns);
        length = 0;
    };
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (chars.lineBreak(i))
            endLine();
        else
            ++length;
    }
    endLine();
    return lines;
}

// A mark's offset: a whole number below 9e15 in magnitude (never a text).
std::optional<int64_t> markOffset(const JSONValue& mark, const QString& key)
{
    const JSONValue* value = mark.member(key);
    return value ? value->intValue() : std::nullopt;
}

} // namespace

std::vector<TextRun> CodePart::highlighted(const QString& text, const std::optional<QString>& lang, bool masking)
{
    const std::vector<Syntax::Token> tokens =
        lang ? Syntax::tokens(text, *lang, masking) : std::vector<Syntax::Token>{};
    if (tokens.empty())
        return plain(text);
    // Token positions are applied to the masked text as well, so masking has to keep them in place
    // for the colours to line up.
    const QString shown = masking ? Syntax::masked(text, tokens) : text;
    const Characters chars(shown);
    std::vector<TextRun> runs;
    qsizetype at = 0;
    for (const Syntax::Token& token : tokens) {
        // A token that overlaps the last one used, or runs past the end, is left out.
        if (token.start < at || token.start > token.end || token.end > chars.size())
            continue;
        // Text between tokens becomes a run without colour. One token from 2 to 5 in a text of 8
        // characters gives the runs 0-2, 2-5 (coloured) and 5-8.
        if (token.start > at)
            runs.push_back(run(chars.slice(at, token.start)));
        if (token.end > token.start) {
            TextRun coloured = run(chars.slice(token.start, token.end));
            coloured.color = kindColour(token.kind);
            if (token.kind == Syntax::Kind::Heading)
                coloured.weight = Weight::bold;
            runs.push_back(std::move(coloured));
        }
        at = token.end;
    }
    if (at < chars.size())
        runs.push_back(run(chars.slice(at, chars.size())));
    return runs;
}

std::vector<TextRun> CodePart::diffColoured(const QString& text, bool diff)
{
    if (!diff)
        return plain(text);
    // Every kind of break is rejoined below as a single '\n'. That is still one character for one,
    // so the offsets of marks stay valid on the result.
    const Characters chars(text);
    std::vector<QString> lines{QString()};
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (chars.lineBreak(i))
            lines.emplace_back();
        else
            lines.back() += chars.slice(i, i + 1);
    }
    std::vector<TextRun> runs;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        TextRun out = run(i + 1 < lines.size() ? line + u'\n' : line);
        // File headers must be tested before the single signs, or "+++ name" would turn green as
        // an added line; the empty branch leaves them uncoloured.
        if (line.startsWith(u"+++") || line.startsWith(u"---"))
            ;
        else if (line.startsWith(u'+'))
            out.color = Color::hue(Hue::Green);
        else if (line.startsWith(u'-'))
            out.color = Color::hue(Hue::Red);
        if (!out.text.isEmpty())
            runs.push_back(std::move(out));
    }
    return runs;
}

// Offsets run across all runs joined together, so the characters of every run are counted first.
// Each character then gets an optional strength, and the runs are cut where that strength changes.
std::vector<TextRun> CodePart::marked(const std::vector<TextRun>& runs, const JSONArray& marks,
                                      std::optional<int64_t> current)
{
    std::vector<Characters> each;
    each.reserve(runs.size());
    qsizetype count = 0;
    for (const TextRun& r : runs) {
        each.emplace_back(r.text);
        count += each.back().size();
    }
    std::vector<std::optional<double>> opacity(static_cast<size_t>(count));
    bool any = false;
    for (qsizetype index = 0; index < std::min<qsizetype>(qsizetype(marks.size()), maxMarks); ++index) {
        const JSONValue& mark = marks[size_t(index)];
        // A missing or unusable offset becomes -1 and drops the mark. So does an empty or reversed
        // range, or an end past the text, which is not clipped.
        const int64_t from = markOffset(mark, QStringLiteral("start")).value_or(-1);
        const int64_t to = markOffset(mark, QStringLiteral("end")).value_or(-1);
        if (from < 0 || from >= to || to > count)
            continue;
        // `current` is a position in the list as given, so marks that were skipped still count.
        // Where marks overlap, the later one sets the strength.
        const double strength = current && *current == index ? currentMarkOpacity : markOpacity;
        for (int64_t i = from; i < to; ++i)
            opacity[size_t(i)] = strength;
        any = true;
    }
    if (!any)
        return runs;
    std::vector<TextRun> out;
    qsizetype at = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        const Characters& chars = each[r];
        qsizetype from = 0;
        while (from < chars.size()) {
            const std::optional<double> strength = opacity[size_t(at + from)];
            qsizetype to = from + 1;
            // The piece grows while the strength stays equal. "hello world" with a mark from 3 to
            // 7 is cut into "hel", "lo w" and "orld".
            while (to < chars.size() && opacity[size_t(at + to)] == strength)
                ++to;
            // Copying the whole run first keeps its colour and weight under the mark's background.
            TextRun piece = runs[r];
            piece.text = chars.slice(from, to);
            if (strength)
                piece.background = Color::accent().opacity(*strength);
            out.push_back(std::move(piece));
            from = to;
        }
        at += chars.size();
    }
    return out;
}

CodePart::Shape CodePart::shape() const
{
    Shape shape;
    shape.text = context.text(part.find(QStringLiteral("code")));
    const std::optional<QString> lang = PartValues::text(part, QStringLiteral("lang"), context.scope);
    const std::optional<QString> canonical = lang ? Syntax::language(*lang) : std::nullopt;
    // A negative count of lines draws as none.
    const std::optional<int> lines = [&]() -> std::optional<int> {
        const std::optional<int> given = PartValues::wholeNumber(part, QStringLiteral("lines"));
        return given ? std::optional<int>(std::max(0, *given)) : std::nullopt;
    }();
    const bool wrap = PartValues::isTrue(part, QStringLiteral("wrap"));
    const JSONValue* copy = part.find(QStringLiteral("copy"));
    const bool copyOn = !(copy && copy->boolValue() == false);

    shape.total = countLines(shape.text).lines;
    // `lines` only ever shortens: 10 of 25 lines shows 10, while 40 shows all 25.
    shape.shown = lines && *lines < shape.total ? *lines : shape.total;
    qsizetype high = shape.shown;
    if (wrap) {
        // Wrapping may need more rows than there are lines, but never exceeds `lines`, or
        // wrapLines when none is given. With 3 lines estimated at 14 rows and `lines` 10, the box
        // is 10 rows high.
        high = std::max(shape.shown, wrappedLines(shape.text));
        high = std::min<qsizetype>(high, lines ? *lines : wrapLines);
    }
    shape.boxHeight = double(high) * lineHeight + 2 * inset;
    // Only the language "env" is masked; `mask` on any other has no effect.
    shape.masked = PartValues::isTrue(part, QStringLiteral("mask")) && canonical == u"env";
    // The small icon is used when the box has room for every line. When `lines` cuts the text, a
    // worded button such as "Copy all 25 lines" tells that more is copied than shown.
    const bool allCopied = !lines || *lines >= shape.total;
    if (copyOn && !context.inWidget) {
        if (allCopied)
            shape.copyIcon = true;
        else
            shape.copyAll = QStringLiteral("Copy all %1 lines").arg(shape.total);
    }
    return shape;
}

View CodePart::body() const
{
    const Shape shape = this->shape();
    const std::optional<QString> lang = PartValues::text(part, QStringLiteral("lang"), context.scope);
    const std::optional<QString> canonical = lang ? Syntax::language(*lang) : std::nullopt;
    const bool wrap = PartValues::isTrue(part, QStringLiteral("wrap"));
    const bool diff = PartValues::isTrue(part, QStringLiteral("diff"));
    QString drawn = shape.text;
    // The final break would draw an empty row that shape() didn't count. Only the drawn text loses
    // it; shape.text keeps it for copying.
    if (const LineCount count = countLines(drawn); count.endsWithBreak)
        drawn.chop(count.lastBreakUnits);
    const JSONValue marksValue = PartValues::evaluated(part, QStringLiteral("marks"), context.scope);
    const JSONArray marks = marksValue.arrayValue() ? *marksValue.arrayValue() : JSONArray();
    const std::optional<int64_t> current =
        PartValues::evaluated(part, QStringLiteral("mark"), context.scope).intValue();
    const bool inWidget = context.inWidget;

    // Everything is captured by value, as the build may run after this part is gone.
    return build([=](BuildScope& scope) {
        const State<bool> revealed = scope.state<bool>(QStringLiteral("revealed"), false);
        std::vector<TextRun> runs;
        // Masking wins over `diff`, and `diff` over the language. In a widget the values stay
        // masked whatever `revealed` holds, and no reveal button is added there.
        if (shape.masked)
            runs = highlighted(drawn, canonical, !revealed.get() || inWidget);
        else if (diff)
            runs = diffColoured(drawn, true);
        else if (canonical)
            runs = highlighted(drawn, canonical, false);
        else
            runs = plain(drawn);
        // Marks come last because they split runs that already have their colours.
        if (!marks.empty())
            runs = marked(runs, marks, current);

        Font mono = Font::system(fontSize);
        mono.monospaced = true;
        Frame across;
        across.maxWidth = infinity;
        across.alignment = Alignment::leading;
        // Without wrapping the text keeps its full width and the box scrolls sideways; with
        // wrapping it takes the width it is given.
        const View code = selectableText(richText(std::move(runs)).font(mono).fixedSize(!wrap, true), !inWidget)
                              .padding(inset)
                              .frame(across);
        Frame box;
        box.height = shape.boxHeight;
        box.alignment = Alignment::topLeading;
        // A widget clips at the box's edge in place of scrolling, so lines beyond its height are
        // not reachable there.
        View container =
            inWidget ? code.frame(box).clipShape(ShapeGeometry::rectangle()) : scroll(code, true, !wrap).frame(box);
        container = container.background(roundedRectangle(cornerRadius).fill(Color::primary().opacity(fillOpacity)));

        const CardEnvironment::CopyText* copier =
            scope.environment().value<CardEnvironment::CopyText>(CardEnvironment::copyText);
        // The whole text as written, values in the clear, marked secret when the part masks.
        const auto copyAction = [copier = copier ? *copier : CardEnvironment::CopyText(), text = shape.text,
                                 secret = shape.masked] {
            if (copier)
                copier(text, secret);
        };
        std::vector<View> corner;
        if (shape.masked && !inWidget) {
            const bool shown = revealed.get();
            const QString label = shown ? QStringLiteral("Hide values") : QStringLiteral("Show values");
            corner.push_back(button(symbol(shown ? QStringLiteral("eye.slash") : QStringLiteral("eye")),
                                    [revealed] { revealed.set(!revealed.get()); })
                                 .buttonStyle(ButtonStyle::plain())
                                 .help(label)
                                 .accessibilityLabel(label));
        }
        if (shape.copyIcon)
            corner.push_back(button(symbol(QStringLiteral("doc.on.doc")), copyAction)
                                 .buttonStyle(ButtonStyle::plain())
                                 .help(QStringLiteral("Copy"))
                                 .accessibilityLabel(QStringLiteral("Copy")));
        // The buttons float over the top trailing corner and take no room from the code, whereas
        // the worded copy button below goes under the box and adds to the part's height.
        if (!corner.empty())
            container =
                container.overlay(hstack(VAlign::Center, 2, std::move(corner)).padding(6), Alignment::topTrailing);

        std::vector<View> column{container};
        if (shape.copyAll)
            column.push_back(
                button(hstack(VAlign::Center, 4, {symbol(QStringLiteral("doc.on.doc")), text(*shape.copyAll)})
                           .font(Design::fixed(11, Weight::regular)),
                       copyAction)
                    .buttonStyle(ButtonStyle::plain())
                    .help(*shape.copyAll)
                    .accessibilityLabel(*shape.copyAll));
        return vstack(HAlign::Trailing, 4, std::move(column));
    });
}

} // namespace merrowby
