#pragma once

// The render tree: one node per drawn view, holding the Qt Quick item that draws it and what was
// last set on that item, so a new tree for the same card updates the items in place.

#include "core/view/Resolve.h"
#include "core/view/View.h"
#include "ui/view/Items_p.h"
#include "ui/view/KeyShortcut_p.h"
#include "ui/view/Layout_p.h"

#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QString>

#include <climits>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

namespace ui {

enum class ItemType {
    Plain,
    Text,
    SelectableText,
    Symbol,
    Rect,
    Image,
    Picture,
    Button,
    Flick,
    Pointer,
    Spinner,
    Drawing,
    Drop,
    DragSource,
    TextField,
    Slider,
    Map,
    Player,
    Camera,
    Canvas,
    Beam,
    Keys,
};

struct TextProps {
    QString text;
    int format = 0; // Text.PlainText
    QFont font;
    QColor color;
    double letterSpacing = 0;
    int wrap = 0; // Text.NoWrap
    int maxLines = INT_MAX;
    int elide = Qt::ElideNone;
    int halign = Qt::AlignLeft;
    int valign = Qt::AlignTop;
    int sizeMode = 0; // Text.FixedSize
    int minPixelSize = 1;
    bool operator==(const TextProps&) const = default;
};

// What a text's item is drawn from: the text's own runs and look, and the values of the
// environment it reads. A redraw that leaves all of them as they were has nothing new for it.
struct TextInputs {
    view::View text; // of kind Text
    view::Font font;
    std::optional<int> fontWeight;
    view::Color foreground;
    double tracking = 0;
    std::optional<view::Color> tint;
    view::ColorScheme colorScheme = view::ColorScheme::Light;
    std::optional<int> lineLimit;
    view::TextAlignment alignment = view::TextAlignment::Leading;
    double minimumScaleFactor = 1;
    view::TruncationMode truncation = view::TruncationMode::Tail;
    bool selectable = false;

    bool operator==(const TextInputs& other) const
    {
        return text.node().as<view::Text>()->drawsAs(*other.text.node().as<view::Text>()) && font == other.font
               && fontWeight == other.fontWeight && foreground == other.foreground && tracking == other.tracking
               && tint == other.tint && colorScheme == other.colorScheme && lineLimit == other.lineLimit
               && alignment == other.alignment && minimumScaleFactor == other.minimumScaleFactor
               && truncation == other.truncation && selectable == other.selectable;
    }
};

struct RNode final : LayoutNode {
    std::shared_ptr<const view::Environment> env;
    QString identity;
    RNode* parent = nullptr;
    std::vector<std::unique_ptr<RNode>> children;
    std::vector<std::unique_ptr<RNode>> attachments;
    QQuickItem* item = nullptr;
    ItemType type = ItemType::Plain;
    // A button: the fingerprint of its label as last drawn through its style (0: none).
    std::size_t styled = 0;
    QObject* border = nullptr; // a rectangle's border group
    TextProps text;
    bool textSet = false;
    std::optional<TextInputs> textInputs; // what a text item was last drawn from
    std::unique_ptr<LinkReceiver> link;
    std::unique_ptr<KeyShortcut> shortcut;
    QString imageSource;
    // What a shape's item was last given: pen changes repaint even when the value is the same.
    struct ShapeLook {
        QColor fill, stroke;
        double strokeWidth = 0;
        bool operator==(const ShapeLook&) const = default;
    };
    std::optional<ShapeLook> shapeLook;
    bool lastFocused = false;
    std::optional<QString> revealed; // a scroll view: the id it last kept in view
    double zOrder = 0;               // as last set on the item
    // Expires with the node: deferred work for a view checks that the view is still drawn.
    std::shared_ptr<bool> token = std::make_shared<bool>(true);

    std::size_t childCount() const override { return children.size(); }
    LayoutNode& child(std::size_t index) const override { return *children[index]; }
    std::size_t attachmentCount() const override { return attachments.size(); }
    LayoutNode& attachment(std::size_t index) const override { return *attachments[index]; }
    LayoutNode* enclosing() const override { return parent; }

    QQuickItem* container() const
    {
        if (type == ItemType::Flick)
            return item->property("contentItem").value<QQuickItem*>();
        return item;
    }
};

} // namespace ui
} // namespace merrowby
