#include "ui/view/TextItem_p.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace ui {

namespace {

constexpr double unbounded = 1e7;
// Steps of the search for the largest scale at which the text fits.
constexpr int scaleSteps = 8;
constexpr int cachedWidths = 4;
const QChar ellipsis(0x2026);
// Percent of the symbol font's height an inline symbol is lowered by.
constexpr double symbolBaselineOffset = -12;
// Units of text no line holds whole, with a character at least a point wide: a line that starts
// in a word longer than this, or than the line's width in points, ends inside that word.
constexpr qsizetype longWord = 1000;

QFont scaled(QFont font, double scale)
{
    if (scale != 1 && font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * scale))));
    return font;
}

} // namespace

struct TextItem::Shaped {
    std::optional<double> width;
    QTextLayout layout;
    QSizeF size;
    int lines = 0;
    bool truncated = false;
    double scale = 1;
};

struct TextLayouts::Entry {
    std::size_t key = 0;
    TextItem::Content content;
    std::optional<double> width;
    std::weak_ptr<const TextItem::Shaped> shaped; // held by the items that draw it
};

TextLayouts::TextLayouts() = default;
TextLayouts::~TextLayouts() = default;

std::size_t TextLayouts::size() const
{
    return std::size_t(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return !entry.shaped.expired(); }));
}

TextItem::TextItem(std::shared_ptr<TextLayouts> layouts, QQuickItem* parent)
    : PaintedItem(parent),
      layouts_(std::move(layouts))
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

TextItem::~TextItem() = default;

bool TextItem::setContent(Content content)
{
    if (content == content_)
        return false;
    const bool textChanged = content.plain != content_.plain || content.runs.size() != content_.runs.size();
    content_ = std::move(content);
    drawn_.clear();
    for (const Run& run : content_.runs)
        drawn_ += run.text;
    drawn_.replace(u'\n', QChar::LineSeparator);
    cache_.clear();
    if (textChanged || !content_.selectable) {
        const bool had = anchor_ != cursor_;
        anchor_ = cursor_ = -1;
        if (had)
            Q_EMIT selectionChanged();
    }
    updateButtons();
    // Like any text item, the implicit size is the text's own, unwrapped.
    const QSizeF natural = shaped(std::nullopt).size;
    setImplicitSize(natural.width(), natural.height());
    update();
    Q_EMIT contentChanged();
    return true;
}

void TextItem::updateButtons()
{
    const bool links =
        std::any_of(content_.runs.begin(), content_.runs.end(), [](const Run& run) { return !run.link.isEmpty(); });
    setAcceptedMouseButtons(content_.selectable || links ? Qt::LeftButton : Qt::NoButton);
}

TextItem::Cut TextItem::cutKeeping(qsizetype units) const
{
    if (!content_.middleCut)
        return {units, 0};
    return {units - units / 2, units / 2};
}

// Lays the text out at one scale; with a cut, only the units it keeps of the start and the end
// of the text, an ellipsis between them.
std::unique_ptr<TextItem::Shaped> TextItem::shapeAt(std::optional<double> width, double scale,
                                                    std::optional<Cut> cut) const
{
    auto built = std::make_unique<Shaped>();
    built->width = width;
    built->scale = scale;
    QFont base = scaled(content_.font, scale);
    // Spacing shrinks with the type: a display face's tight tracking kept whole at a small size
    // would lay the letters over each other.
    base.setLetterSpacing(QFont::AbsoluteSpacing, content_.letterSpacing * scale);
    const QString text = !cut ? drawn_ : drawn_.left(cut->head) + ellipsis + drawn_.right(cut->tail);
    // Where the kept end of the text starts, in the text and in what is laid out.
    const qsizetype tailFrom = cut ? drawn_.size() - cut->tail : drawn_.size();
    const qsizetype tailAt = cut ? cut->head + 1 : drawn_.size();
    QList<QTextLayout::FormatRange> formats;
    qsizetype at = 0;
    for (const Run& run : content_.runs) {
        QTextCharFormat format = run.format;
        if (run.symbol) {
            QFont symbolFont = format.font();
            symbolFont.setPixelSize(std::max(1, int(std::lround(base.pixelSize() * symbolScale))));
            format.setFont(symbolFont, QTextCharFormat::FontPropertiesSpecifiedOnly);
            // The glyphs stand on the baseline; lowered a little they sit centred on the text.
            format.setBaselineOffset(symbolBaselineOffset);
        }
        const qsizetype end = at + run.text.size();
        // A run drawn in the text's own font and colour needs no range: ranges make the layout
        // resolve a font and shape apart for each.
        if (format.propertyCount() == 0) {
            at = end;
            continue;
        }
        if (!cut) {
            if (end > at)
                formats.append({int(at), int(end - at), format});
        } else {
            if (const qsizetype head = std::min(end, cut->head) - at; head > 0)
                formats.append({int(at), int(head), format});
            if (const qsizetype from = std::max(at, tailFrom); end > from)
                formats.append({int(from - tailFrom + tailAt), int(end - from), format});
        }
        at = end;
    }
    built->layout.setText(text);
    built->layout.setFont(base);
    if (!formats.isEmpty())
        built->layout.setFormats(formats);
    QTextOption option;
    const bool wrap = content_.maxLines > 1 && width;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    built->layout.setTextOption(option);
    built->layout.setCacheEnabled(true);

    const double lineWidth = width ? std::max(0.0, *width) : unbounded;
    // Breaking at words, Qt scans a line's last word to its end before it breaks the word
    // anywhere, so a word of n characters costs n² over the line's length (minified JSON or
    // base64 would hang the card). A line that starts in a word no line holds whole is broken
    // anywhere instead: the same break, found in the line's length.
    const qsizetype longest = std::max(longWord, qsizetype(std::min(lineWidth, double(text.size()))));
    std::vector<qsizetype> breaks; // where a line may end, for a text that may hold such a word
    if (wrap && text.size() > longest) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
        for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary())
            breaks.push_back(at);
    }
    QTextOption anywhere = option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    auto nextBreak = breaks.begin();
    qsizetype start = 0;
    double top = 0, widest = 0;
    built->layout.beginLayout();
    while (built->lines < content_.maxLines) {
        if (!breaks.empty()) {
            nextBreak = std::upper_bound(nextBreak, breaks.end(), start);
            const qsizetype word = (nextBreak == breaks.end() ? text.size() : *nextBreak) - start;
            built->layout.setTextOption(word > longest ? anywhere : option);
        }
        QTextLine line = built->layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wrap ? lineWidth : unbounded);
        line.setPosition(QPointF(0, top));
        top += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        start = line.textStart() + line.textLength();
        ++built->lines;
    }
    built->layout.endLayout();
    built->layout.setTextOption(option);
    if (built->lines > 0) {
        const QTextLine last = built->layout.lineAt(built->lines - 1);
        built->truncated = last.textStart() + last.textLength() < text.size();
    }
    if (width && widest > *width + 0.5)
        built->truncated = true;
    // Lines are placed across the offered width (or the widest line) by the alignment.
    const double across = width ? *width : widest;
    for (int i = 0; i < built->lines; ++i) {
        QTextLine line = built->layout.lineAt(i);
        double offset = 0;
        if (content_.alignment & Qt::AlignHCenter)
            offset = (across - line.naturalTextWidth()) / 2;
        else if (content_.alignment & Qt::AlignRight)
            offset = across - line.naturalTextWidth();
        line.setPosition(QPointF(std::max(0.0, offset), line.position().y()));
    }
    built->size = QSizeF(std::ceil(widest), std::ceil(top));
    return built;
}

std::unique_ptr<TextItem::Shaped> TextItem::shape(std::optional<double> width) const
{
    std::unique_ptr<Shaped> built = shapeAt(width, 1, std::nullopt);
    if (!built->truncated || !width)
        return built;
    double scale = 1;
    if (content_.minimumScale < 1) {
        // The largest scale at which everything fits, down to the minimum.
        std::unique_ptr<Shaped> smallest = shapeAt(width, content_.minimumScale, std::nullopt);
        if (!smallest->truncated) {
            double low = content_.minimumScale, high = 1;
            std::unique_ptr<Shaped> best = std::move(smallest);
            for (int i = 0; i < scaleSteps; ++i) {
                const double mid = (low + high) / 2;
                std::unique_ptr<Shaped> tried = shapeAt(width, mid, std::nullopt);
                if (tried->truncated) {
                    high = mid;
                } else {
                    low = mid;
                    best = std::move(tried);
                }
            }
            return best;
        }
        scale = content_.minimumScale;
        built = std::move(smallest);
    }
    // Still cut: keep the most of the text that fits with an ellipsis, its start (or its start
    // and its end).
    qsizetype low = 0, high = drawn_.size();
    if (built->lines > 0 && !content_.middleCut) {
        const QTextLine last = built->layout.lineAt(built->lines - 1);
        high = std::min<qsizetype>(drawn_.size(), last.textStart() + last.textLength());
    }
    std::unique_ptr<Shaped> best = shapeAt(width, scale, cutKeeping(0));
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        std::unique_ptr<Shaped> tried = shapeAt(width, scale, cutKeeping(mid));
        if (tried->truncated) {
            high = mid - 1;
        } else {
            low = mid;
            best = std::move(tried);
        }
    }
    // Whole characters only, and no space beside the ellipsis.
    const Cut found = cutKeeping(low);
    Cut keep = found;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, drawn_);
    if (keep.head > 0 && keep.head < drawn_.size()) {
        graphemes.setPosition(int(keep.head));
        if (!graphemes.isAtBoundary())
            keep.head = graphemes.toPreviousBoundary();
    }
    while (keep.head > 0 && drawn_[keep.head - 1].isSpace())
        --keep.head;
    if (keep.tail > 0 && keep.tail < drawn_.size()) {
        graphemes.setPosition(int(drawn_.size() - keep.tail));
        if (!graphemes.isAtBoundary())
            keep.tail = drawn_.size() - graphemes.toNextBoundary();
    }
    while (keep.tail > 0 && drawn_[drawn_.size() - keep.tail].isSpace())
        --keep.tail;
    if (keep.head != found.head || keep.tail != found.tail)
        best = shapeAt(width, scale, keep);
    best->truncated = true;
    return best;
}

const TextItem::Shaped& TextItem::shaped(std::optional<double> width)
{
    if (width && !std::isfinite(*width))
        width.reset();
    for (const auto& cached : cache_)
        if (cached->width == width)
            return *cached;
    // Left-to-right text that fits whole on its own lines lays out at a wider width exactly as
    // it does unbounded: the natural layout is drawn as it is rather than shaped again.
    if (width && (content_.alignment & (Qt::AlignHCenter | Qt::AlignRight)) == 0 && !drawn_.isRightToLeft()) {
        const Shaped& natural = shaped(std::nullopt);
        if (!natural.truncated && *width >= natural.size.width())
            return natural;
    }
    if (int(cache_.size()) >= cachedWidths)
        cache_.erase(cache_.begin());
    cache_.push_back(laidOut(width));
    return *cache_.back();
}

std::shared_ptr<const TextItem::Shaped> TextItem::laidOut(std::optional<double> width) const
{
    std::list<TextLayouts::Entry>& shared = layouts_->entries_;
    const std::size_t key =
        qHashMulti(0, content_.plain, content_.font, content_.runs.size(), content_.maxLines, width.value_or(-1));
    for (auto it = shared.begin(); it != shared.end();) {
        std::shared_ptr<const Shaped> drawn = it->shaped.lock();
        if (!drawn) {
            it = shared.erase(it);
            continue;
        }
        if (it->key == key && it->width == width && it->content == content_)
            return drawn;
        ++it;
    }
    std::shared_ptr<const Shaped> made = shape(width);
    shared.push_back({key, content_, width, made});
    return made;
}

QSizeF TextItem::measure(std::optional<double> width)
{
    const Shaped& natural = shaped(std::nullopt);
    if (!width || !std::isfinite(*width) || (*width >= natural.size.width() && !natural.truncated))
        return natural.size;
    if (*width <= 0)
        return {0, natural.size.height()};
    const Shaped& current = shaped(*width);
    return {std::min(*width, std::max(current.size.width(), *width)), current.size.height()};
}

double TextItem::ascent()
{
    const Shaped& current = shaped(width() > 0 ? std::optional<double>(width()) : std::nullopt);
    if (current.lines > 0)
        return current.layout.lineAt(0).ascent();
    return QFontMetricsF(scaled(content_.font, current.scale)).ascent();
}

int TextItem::lineCount()
{
    return shaped(width()).lines;
}

bool TextItem::truncated()
{
    return shaped(width()).truncated;
}

QString TextItem::shownText()
{
    return shaped(width()).layout.text();
}

double TextItem::fontScale()
{
    return shaped(width()).scale;
}

double TextItem::contentWidth()
{
    return shaped(width()).size.width();
}

double TextItem::contentHeight()
{
    return shaped(width()).size.height();
}

void TextItem::paint(QPainter* painter)
{
    const Shaped& current = shaped(width());
    painter->setPen(content_.color);
    QList<QTextLayout::FormatRange> selections;
    if (anchor_ >= 0 && anchor_ != cursor_) {
        QTextCharFormat selected;
        selected.setBackground(content_.selection);
        const int from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
        selections.append({from, to - from, selected});
    }
    current.layout.draw(painter, QPointF(0, 0), selections);
}

QString TextItem::selectedText() const
{
    if (anchor_ < 0 || anchor_ == cursor_)
        return {};
    const int from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    QString out = drawn_.mid(from, to - from);
    out.replace(QChar::LineSeparator, u'\n');
    return out;
}

void TextItem::select(int start, int end)
{
    anchor_ = std::clamp(start, 0, int(drawn_.size()));
    cursor_ = std::clamp(end, 0, int(drawn_.size()));
    update();
    Q_EMIT selectionChanged();
}

int TextItem::positionAt(QPointF at)
{
    const Shaped& current = shaped(width());
    if (current.lines == 0)
        return 0;
    int index = 0;
    for (int i = 0; i < current.lines; ++i) {
        const QTextLine line = current.layout.lineAt(i);
        index = i;
        if (at.y() < line.position().y() + line.height())
            break;
    }
    const QTextLine line = current.layout.lineAt(index);
    return std::min<int>(line.xToCursor(at.x()), int(drawn_.size()));
}

QString TextItem::linkAt(QPointF at)
{
    const Shaped& current = shaped(width());
    for (int i = 0; i < current.lines; ++i) {
        const QTextLine line = current.layout.lineAt(i);
        if (at.y() < line.position().y() || at.y() >= line.position().y() + line.height())
            continue;
        if (at.x() < line.position().x() || at.x() > line.position().x() + line.naturalTextWidth())
            return {};
        const int position = line.xToCursor(at.x(), QTextLine::CursorOnCharacter);
        qsizetype start = 0;
        for (const Run& run : content_.runs) {
            if (position >= start && position < start + run.text.size())
                return run.link;
            start += run.text.size();
        }
    }
    return {};
}

void TextItem::mousePressEvent(QMouseEvent* event)
{
    pressedLink_ = linkAt(event->position());
    if (!content_.selectable) {
        if (pressedLink_.isEmpty())
            event->ignore();
        return;
    }
    forceActiveFocus(Qt::MouseFocusReason);
    anchor_ = cursor_ = positionAt(event->position());
    setKeepMouseGrab(true);
    update();
    Q_EMIT selectionChanged();
}

void TextItem::mouseMoveEvent(QMouseEvent* event)
{
    if (!content_.selectable)
        return;
    const int at = positionAt(event->position());
    if (at != cursor_) {
        cursor_ = at;
        if (anchor_ != cursor_)
            pressedLink_.clear();
        update();
        Q_EMIT selectionChanged();
    }
}

void TextItem::mouseReleaseEvent(QMouseEvent* event)
{
    setKeepMouseGrab(false);
    const QString link = pressedLink_;
    pressedLink_.clear();
    if (!link.isEmpty() && linkAt(event->position()) == link)
        Q_EMIT linkActivated(link);
}

void TextItem::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        QGuiApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll) && content_.selectable) {
        select(0, int(drawn_.size()));
        return;
    }
    event->ignore();
}

} // namespace ui
} // namespace merrowby
