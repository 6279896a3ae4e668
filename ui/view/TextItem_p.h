#pragma once

// The item that draws app text: runs of attributed text (weights, italics, colours, code,
// links and inline symbols) laid out with QTextLayout straight from the runs, so no app string
// is ever read as markup. It wraps within its width, stops at a line limit with an ellipsis,
// shrinks down to a minimum scale before it cuts, opens links and, when asked, lets the person
// select and copy its text.

#include "ui/view/PaintedItem_p.h"

#include <QColor>
#include <QFont>
#include <QTextCharFormat>
#include <QTextLayout>

#include <climits>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

namespace ui {

class TextItem;

// The layouts of one card's texts, shared by its items that draw an equal content (every run, the
// font, colours, limits, alignment and scale) at an equal width: a number shown in several
// places is laid out once. A layout is kept only while an item draws it: a card whose texts
// change with every fetch would otherwise hold the layouts of texts it no longer shows.
class TextLayouts {
public:
    TextLayouts();
    ~TextLayouts();
    // The layouts some item still draws.
    std::size_t size() const;

private:
    friend class TextItem;
    struct Entry;
    std::list<Entry> entries_; // the most recently used last
};

class TextItem : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY contentChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)
    Q_PROPERTY(QFont font READ font NOTIFY contentChanged)
    Q_PROPERTY(QColor color READ color NOTIFY contentChanged)
    Q_PROPERTY(int lineCount READ lineCount)
    Q_PROPERTY(bool truncated READ truncated)
    Q_PROPERTY(QString shownText READ shownText)
    Q_PROPERTY(double fontScale READ fontScale)
    Q_PROPERTY(double contentWidth READ contentWidth)
    Q_PROPERTY(double contentHeight READ contentHeight)

public:
    struct Run {
        QString text;           // for a symbol: its glyph
        QTextCharFormat format; // weight, italics, decoration, colour, family
        bool symbol = false;    // drawn in the symbol font, a little larger than the text
        QString link;
        bool operator==(const Run&) const = default;
    };
    struct Content {
        std::vector<Run> runs;
        QString plain; // the text without its symbols
        QFont font;
        QColor color;
        double letterSpacing = 0;
        int maxLines = INT_MAX;
        Qt::Alignment alignment = Qt::AlignLeft;
        double minimumScale = 1;
        bool middleCut = false; // a text that doesn't fit keeps its start and its end
        bool selectable = false;
        QColor selection;
        bool operator==(const Content&) const = default;
    };

    static constexpr double symbolScale = 1.25; // symbol glyph size relative to the text size

    // `layouts`: where the item's layouts are kept and looked for, shared with the other texts of
    // its card.
    explicit TextItem(std::shared_ptr<TextLayouts> layouts, QQuickItem* parent = nullptr);
    ~TextItem() override;

    // True when anything changed.
    bool setContent(Content content);
    const Content& content() const { return content_; }

    // The size the text takes when offered `width` (none: as wide as it likes).
    QSizeF measure(std::optional<double> width);
    // The distance from the top to the first line's baseline at the drawn width.
    double ascent();

    QString text() const { return content_.plain; }
    QString selectedText() const;
    QFont font() const { return content_.font; }
    QColor color() const { return content_.color; }
    int lineCount();
    bool truncated();
    // The text as drawn at the item's width, with the ellipsis where it was cut.
    QString shownText();
    double fontScale();
    // The size of the text as drawn at the item's width.
    double contentWidth();
    double contentHeight();

    Q_INVOKABLE void select(int start, int end);

    const TextLayouts& layouts() const { return *layouts_; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void contentChanged();
    void selectionChanged();
    void linkActivated(const QString& link);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TextLayouts;
    struct Shaped;
    const Shaped& shaped(std::optional<double> width);
    std::shared_ptr<const Shaped> laidOut(std::optional<double> width) const;
    std::unique_ptr<Shaped> shape(std::optional<double> width) const;
    // What a text that doesn't fit keeps around its ellipsis: units of its start and of its end.
    struct Cut {
        qsizetype head = 0;
        qsizetype tail = 0;
    };
    Cut cutKeeping(qsizetype units) const;
    std::unique_ptr<Shaped> shapeAt(std::optional<double> width, double scale, std::optional<Cut> cut) const;
    int positionAt(QPointF at);
    QString linkAt(QPointF at);
    void updateButtons();

    Content content_;
    QString drawn_; // the runs' texts as laid out, line feeds as line separators
    std::vector<std::shared_ptr<const Shaped>> cache_;
    std::shared_ptr<TextLayouts> layouts_;
    int anchor_ = -1;
    int cursor_ = -1;
    QString pressedLink_;
};

} // namespace ui
} // namespace merrowby
