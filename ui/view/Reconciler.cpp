/*
 * Turns a tree of elements into a tree of nodes with Qt Quick items, reusing the nodes of the last
 * pass where they fit. reconcile keeps or replaces one node, apply writes its view and environment
 * to the item, and reconcileList matches children and attachments by identity. A button's label
 * goes another way: restyle resolves it through the button's style and reconciles the result under
 * the button. Actions that must not run in the middle of a pass wait in appeared_ for runAppeared.
 * Layout measures text and hands back frames here, guided by the layoutDirty marks the passes
 * leave.
 */
#include "core/cards/CardEnvironment.h"
#include "core/view/Fingerprint.h"
#include "core/view/Symbols.h"
#include "ui/view/BeamHostView_p.h"
#include "ui/view/CameraItem_p.h"
#include "ui/view/CanvasItem_p.h"
#include "ui/view/DragSource_p.h"
#include "ui/view/DrawingItem_p.h"
#include "ui/view/DropItem_p.h"
#include "ui/view/FieldItems_p.h"
#include "ui/view/Fonts.h"
#include "ui/view/Items_p.h"
#include "ui/view/MapItem_p.h"
#include "ui/view/PictureItem_p.h"
#include "ui/view/PlayerItem_p.h"
#include "ui/view/Reconciler_p.h"
#include "ui/view/ScrollWatch_p.h"
#include "ui/view/SpinnerItem_p.h"
#include "ui/view/TextItem_p.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace ui {

using namespace view;

namespace {

QColor toQColor(const Rgba& rgba)
{
    return QColor::fromRgbF(float(rgba.r), float(rgba.g), float(rgba.b), float(rgba.a));
}

// The nearest setting wins: the text's own weight, then the environment's, then the font's. A font
// of 400 under an environment weight of 600 is drawn at 600 unless the text names its own.
int effectiveWeight(const Font& font, std::optional<int> envWeight, std::optional<int> own)
{
    if (own)
        return *own;
    if (envWeight)
        return *envWeight;
    return font.weight;
}

// Picks the item type for an element. reconcile compares the answer with the node's type, so a
// different one replaces the item: text that becomes selectable, or an image that gains a decoded
// picture, starts with a new item. Modifiers that take no input, and kinds not listed, share the
// plain item.
ItemType typeFor(const Element& element)
{
    switch (element.kind()) {
    case Kind::Text:
        return element.env->textSelectable ? ItemType::SelectableText : ItemType::Text;
    case Kind::Symbol:
        return ItemType::Symbol;
    case Kind::Shape:
    case Kind::Divider:
        return ItemType::Rect;
    case Kind::Image:
        return element.as<Image>()->picture ? ItemType::Picture : ItemType::Image;
    case Kind::Drawing:
        return ItemType::Drawing;
    case Kind::Button:
        return ItemType::Button;
    case Kind::Scroll:
        return ItemType::Flick;
    case Kind::Spinner:
        return ItemType::Spinner;
    case Kind::TextInput:
        return ItemType::TextField;
    case Kind::Slider:
        return ItemType::Slider;
    case Kind::Map:
        return ItemType::Map;
    case Kind::Player:
        return ItemType::Player;
    case Kind::Camera:
        return ItemType::Camera;
    case Kind::Canvas:
        return ItemType::Canvas;
    case Kind::Beam:
        return ItemType::Beam;
    case Kind::Modified: {
        const Modifier& modifier = *element.modifier();
        if (std::holds_alternative<mod::OnHover>(modifier) || std::holds_alternative<mod::Help>(modifier)
            || std::holds_alternative<mod::ContextMenu>(modifier)
            || std::holds_alternative<mod::TakesPointer>(modifier))
            return ItemType::Pointer;
        if (std::holds_alternative<mod::DropURLs>(modifier))
            return ItemType::Drop;
        if (std::holds_alternative<mod::DragOut>(modifier))
            return ItemType::DragSource;
        if (std::holds_alternative<mod::KeyPress>(modifier))
            return ItemType::Keys;
        return ItemType::Plain;
    }
    default:
        return ItemType::Plain;
    }
}

// The content of a text's item, from what it is drawn from alone.
TextItem::Content textContent(const TextInputs& in)
{
    // applyText skips this function while the inputs compare equal. A new setting that changes how
    // text is drawn must therefore be added to TextInputs, or the item would keep showing the old
    // look.
    const Text& text = *in.text.node().as<Text>();
    auto resolved = [&](const Color& color) { return toQColor(color.resolve(in.colorScheme, in.tint)); };
    const Font font = text.font ? *text.font : in.font;
    TextItem::Content content;
    content.font = toQFont(font, effectiveWeight(font, in.fontWeight, text.weight));
    content.color = resolved(text.color ? *text.color : in.foreground);
    content.letterSpacing = text.tracking ? *text.tracking : in.tracking;
    const QColor tint = resolved(in.tint ? *in.tint : Color::accent());
    QString mono; // looked up for the first run in code
    for (const TextRun& run : text.runs) {
        TextItem::Run out;
        if (!run.symbol.isEmpty()) {
            const auto code = Symbols::codePoint(run.symbol);
            if (!code)
                continue; // a symbol that does not exist draws nothing
            const char32_t glyph = *code;
            out.text = QString::fromUcs4(&glyph, 1);
            out.symbol = true;
            out.format.setFontFamilies({QString::fromLatin1(Symbols::fontFamily)});
            // Weight and slant are set outright, so that a bold or italic font of the surrounding
            // text does not carry over to the symbol.
            out.format.setFontWeight(QFont::Normal);
            out.format.setFontItalic(false);
        } else {
            out.text = run.text;
            // Symbols add nothing here, so plain holds the written words alone.
            content.plain += run.text;
            if (run.weight)
                out.format.setFontWeight(std::clamp(*run.weight, 1, 1000));
            if (run.italic)
                out.format.setFontItalic(true);
            if (run.underline)
                out.format.setFontUnderline(true);
            if (run.strikethrough)
                out.format.setFontStrikeOut(true);
            if (run.monospaced) {
                if (mono.isEmpty())
                    mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
                out.format.setFontFamilies({mono});
            }
        }
        if (run.background)
            out.format.setBackground(resolved(*run.background));
        // A run's own colour wins over the link's. Without one a link takes the tint, and other
        // runs keep the colour of the whole text.
        if (run.color)
            out.format.setForeground(resolved(*run.color));
        else if (!run.link.isEmpty())
            out.format.setForeground(tint);
        out.link = run.link;
        content.runs.push_back(std::move(out));
    }
    // No limit is stored as INT_MAX, and a limit of zero or less still leaves one line.
    content.maxLines = in.lineLimit ? std::max(1, *in.lineLimit) : INT_MAX;
    switch (in.alignment) {
    case TextAlignment::Leading:
        content.alignment = Qt::AlignLeft;
        break;
    case TextAlignment::Center:
        content.alignment = Qt::AlignHCenter;
        break;
    case TextAlignment::Trailing:
        content.alignment = Qt::AlignRight;
        break;
    }
    content.minimumScale = std::clamp(in.minimumScaleFactor, 0.01, 1.0);
    content.middleCut = in.truncation == TruncationMode::Middle;
    content.selectable = in.selectable;
    content.selection = tint;
    content.selection.setAlphaF(0.3f);
    return content;
}

} // namespace

Reconciler::Reconciler(Host& host, QQuickItem* owner, QObject* context) : host_(host), owner_(owner), context_(context)
{}

void Reconciler::runAppeared()
{
    // The list is moved out before the walk because a handler may start another pass, which queues
    // more. Those land in the emptied member instead of growing the vector being walked, and wait
    // for a later call.
    auto handlers = std::move(appeared_);
    appeared_.clear();
    for (auto& handler : handlers)
        if (handler)
            handler();
}

// Makes the item for a type and hangs it under the container twice: as a QObject child, which ties
// its lifetime, and as a visual child. The callbacks set here hold the node by plain pointer
// beside a weak reference to its token. An item is deleted later than its node, so they look at
// the token before they touch the node.
std::unique_ptr<RNode> Reconciler::create(ItemType type, QQuickItem* container)
{
    auto node = std::make_unique<RNode>();
    node->type = type;
    QQuickItem* item = nullptr;
    switch (node->type) {
    case ItemType::Plain:
        item = new QQuickItem;
        break;
    case ItemType::Button:
        item = new ButtonItem;
        break;
    case ItemType::Pointer:
        item = new PointerItem;
        break;
    case ItemType::Text:
    case ItemType::SelectableText:
        item = new TextItem(textLayouts_);
        break;
    case ItemType::Symbol:
        item = ItemFactory::instance().create(QmlItem::Text);
        break;
    case ItemType::Spinner:
        item = new SpinnerItem;
        break;
    case ItemType::Rect:
        item = ItemFactory::instance().create(QmlItem::Rectangle);
        break;
    case ItemType::Image:
        item = ItemFactory::instance().create(QmlItem::Image);
        break;
    case ItemType::Picture:
        item = new PictureItem;
        break;
    case ItemType::Flick:
        item = ItemFactory::instance().create(QmlItem::Flickable);
        if (item) {
            // Reads the scroll view as drawn now, so its latest handler hears.
            auto* watch = new ScrollWatch(item);
            watch->onMoved = [node = node.get(), drawn = std::weak_ptr<bool>(node->token), item] {
                const Scroll* scroll = drawn.expired() ? nullptr : node->node().as<Scroll>();
                if (scroll && scroll->onScroll)
                    scroll->onScroll(item->property("contentY").toDouble(), item->height(),
                                     item->property("contentHeight").toDouble());
            };
        }
        break;
    case ItemType::Drawing:
        item = new DrawingItem;
        break;
    case ItemType::Drop:
        item = new DropItem;
        break;
    case ItemType::DragSource:
        item = new DragSourceItem;
        break;
    case ItemType::TextField:
        item = new TextFieldItem;
        break;
    case ItemType::Slider:
        item = new SliderItem;
        break;
    case ItemType::Map:
        item = new MapItem;
        break;
    case ItemType::Player:
        item = new PlayerItem;
        break;
    case ItemType::Camera:
        item = new CameraItem;
        break;
    case ItemType::Canvas:
        item = new CanvasItem;
        break;
    case ItemType::Beam:
        item = new BeamHostView;
        break;
    case ItemType::Keys: {
        auto* keys = new KeyItem;
        // Reads the handler as drawn now.
        keys->onKey = [node = node.get(), drawn = std::weak_ptr<bool>(node->token)](const QString& key, unsigned held) {
            if (drawn.expired())
                return false;
            const auto* press = std::get_if<mod::KeyPress>(node->modifier());
            return press && press->handler && press->handler(key, held);
        };
        item = keys;
        break;
    }
    }
    if (!item)
        item = new QQuickItem; // the QML module is missing: draw nothing, keep the tree
    item->setParent(container);
    item->setParentItem(container);
    // The border of a QML Rectangle is an object of its own, fetched once here. It is null when
    // the plain fallback item stands in, which is why applyShape tests it.
    if (node->type == ItemType::Rect)
        node->border = item->property("border").value<QObject*>();
    node->item = item;
    ++created;
    ++changes;
    return node;
}

// Takes a subtree down from the inside out: children and attachments first, then this node's
// disappear action, the host's notice and the item. During a pass the action is queued instead of
// run, since it could ask for a redraw while the tree is half built.
void Reconciler::destroy(std::unique_ptr<RNode> node, bool top)
{
    if (!node)
        return;
    for (auto& child : node->children)
        destroy(std::move(child), false);
    for (auto& attachment : node->attachments)
        destroy(std::move(attachment), false);
    if (const Modifier* modifier = node->modifier()) {
        if (const auto* onDisappear = std::get_if<mod::OnDisappear>(modifier); onDisappear && onDisappear->action) {
            auto action = onDisappear->action;
            if (updating)
                appeared_.push_back(action);
            else
                action();
        }
        if (std::holds_alternative<mod::ContextMenu>(*modifier) || std::holds_alternative<mod::Menu>(*modifier)
            || std::holds_alternative<mod::Help>(*modifier))
            host_.viewGone(*node);
    }
    // The item lives on until the event loop deletes it, but the node does not. Emptying the
    // handlers here and below keeps a late event from reaching a node that is gone.
    if (auto* button = qobject_cast<ButtonItem*>(node->item)) {
        button->onTrigger = nullptr;
        button->onStateChange = nullptr;
    }
    if (auto* pointer = qobject_cast<PointerItem*>(node->item))
        pointer->setHandlers({}, {}, {});
    if (auto* drop = qobject_cast<DropItem*>(node->item))
        drop->setHandlers(false, {}, {});
    if (auto* dragSource = qobject_cast<DragSourceItem*>(node->item))
        dragSource->setDrag({});
    // The shortcut's callback holds a plain pointer to this node, so it must not outlast it.
    node->shortcut.reset();
    if (node->item) {
        ++removed;
        ++changes;
    }
    if (node->item && top) {
        // Only the top of a removed subtree is released; its descendants go with it.
        node->item->setVisible(false);
        node->item->setParentItem(nullptr);
        // Deferred because the call can come from a handler of this very item, as when a button's
        // action redraws the card without that button.
        node->item->deleteLater();
    }
    node->item = nullptr;
}

// Brings one node in line with one element and returns it: the old node where it fits, otherwise a
// new one. The caller gives up old and must store the result in its place. View, environment and
// parent are set before apply and restyle, which read them from the node, and children come last
// because they need this node's item as their container.
std::unique_ptr<RNode> Reconciler::reconcile(std::unique_ptr<RNode> old, Element& element, RNode* parent,
                                             QQuickItem* container)
{
    const ItemType type = typeFor(element);
    if (old) {
        // Modifiers must also hold the same alternative of the variant. A hidden view and a
        // clipped one both use a plain item, and applyModifier writes such properties one way
        // without putting them back, so turning one into the other would leave the item hidden.
        const bool compatible =
            old->kind() == element.kind() && old->type == type
            && (element.kind() != Kind::Modified || old->modifier()->index() == element.modifier()->index());
        if (!compatible) {
            old->parent = parent;
            destroy(std::move(old));
        }
    }
    // A subtree kept whole from the last pass is drawn as it was: nothing in it to apply.
    if (element.kept && old && old->identity == element.identity && old->view.shared() == element.view.shared()
        && old->env == element.env) {
        old->parent = parent;
        return old;
    }
    const bool fresh = !old;
    std::unique_ptr<RNode> node = fresh ? create(type, container) : std::move(old);
    // Compared before the view is replaced below, while the node still holds what was drawn last.
    // A fresh node has nothing to compare and is dirty from the start.
    if (fresh || !sameLayout(node->node(), element.node()))
        node->layoutDirty = true;
    node->view = element.view;
    node->env = element.env;
    // A node is only ever reused for an element of its own identity (matched by it, or a
    // button's label under its button), so only a new node takes it.
    if (fresh)
        node->identity = element.identity;
    Q_ASSERT(node->identity == element.identity);
    if (node->gridRowSizes != element.gridRowSizes)
        node->gridRowSizes = element.gridRowSizes;
    node->parent = parent;
    apply(*node, fresh);

    // A button's only child is its styled label, which restyle makes and reconciles itself.
    // Sending the node through reconcileList would match that label against the element's own
    // children.
    if (element.kind() == Kind::Button) {
        restyle(*node);
    } else {
        QQuickItem* inner = node->container();
        if (node->children.size() != element.children.size())
            node->layoutDirty = true;
        reconcileList(node->children, element.children, node.get(), inner, 0);
        const Modifier* modifier = element.modifier();
        const bool popover = modifier && std::holds_alternative<mod::Popover>(*modifier);
        // A popover's content is not drawn in this tree: attachments left from before are removed
        // and no new ones are made.
        if (popover) {
            for (auto& attachment : node->attachments)
                destroy(std::move(attachment));
            node->attachments.clear();
        } else {
            // A modifier's first child sits at depth 0, so -1 puts a background behind it and 1
            // puts other attachments in front. Being a fixed base, the value is shared by all
            // attachments of one node.
            const double zOrder = (modifier && std::holds_alternative<mod::Background>(*modifier)) ? -1 : 1;
            if (node->attachments.size() != element.attachments.size())
                node->layoutDirty = true;
            reconcileList(node->attachments, element.attachments, node.get(), node->item, zOrder);
        }
    }
    // A reused node does not appear again. The children were reconciled above and have queued
    // their actions already, so an inner view's appear action runs before that of the view around
    // it.
    if (fresh)
        if (const Modifier* modifier = node->modifier())
            if (const auto* onAppear = std::get_if<mod::OnAppear>(modifier); onAppear && onAppear->action)
                appeared_.push_back(onAppear->action);
    return node;
}

// Matches nodes to elements by identity and leaves the nodes in the elements' order. A view that
// moved keeps its item and its state. With nodes a, b, c and elements a, c, the sizes differ and
// the lookup is used: a and c are claimed, c goes from depth 2 to 1, and b is destroyed at the
// end.
void Reconciler::reconcileList(std::vector<std::unique_ptr<RNode>>& nodes, Elements& elements, RNode* parent,
                               QQuickItem* container, double zBase)
{
    std::vector<std::unique_ptr<RNode>> result;
    const bool sameOrder = nodes.size() == elements.size();
    // The usual redraw keeps every child where it was: matched by position, no lookup needed.
    const bool inPlace = sameOrder && [&] {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (!nodes[i] || nodes[i]->identity != elements[i].identity)
                return false;
        return true;
    }();
    // Where two nodes share an identity the later one takes the entry and the earlier is destroyed
    // below. A match is erased once claimed, so a second element of the same identity gets a new
    // node instead of an emptied slot.
    QHash<QString, std::size_t> byIdentity;
    if (!inPlace) {
        result.reserve(elements.size());
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i])
                byIdentity.insert(nodes[i]->identity, i);
        if (parent)
            parent->layoutDirty = true;
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        std::unique_ptr<RNode> old;
        if (inPlace) {
            old = std::move(nodes[i]);
        } else if (auto it = byIdentity.find(elements[i].identity); it != byIdentity.end()) {
            old = std::move(nodes[it.value()]);
            byIdentity.erase(it);
        }
        auto node = reconcile(std::move(old), elements[i], parent, container);
        // A base of 0 stands for ordinary children, which stack by index: later siblings are drawn
        // over earlier ones.
        const double zOrder = zBase == 0 ? double(i) : zBase;
        if (node->zOrder != zOrder) {
            node->item->setZ(zOrder);
            node->zOrder = zOrder;
        }
        if (inPlace)
            nodes[i] = std::move(node);
        else
            result.push_back(std::move(node));
    }
    if (inPlace)
        return;
    // Claimed nodes were moved out and left null, so whatever is still here has no element any
    // more.
    for (auto& left : nodes)
        if (left)
            destroy(std::move(left));
    nodes = std::move(result);
}

void Reconciler::setTextProps(RNode& node, const TextProps& props)
{
    if (node.textSet && node.text == props)
        return;
    QQuickItem* item = node.item;
    // On the first call node.text holds defaults that the item was not given, so comparing against
    // them could skip a property the item needs. Everything is written then, and later calls write
    // just the differences.
    const bool all = !node.textSet;
    // A reference into the node, not a copy: node.text may be replaced only after the last
    // comparison below.
    const TextProps& drawn = node.text;
    if (all || drawn.format != props.format)
        item->setProperty("textFormat", props.format);
    if (all || drawn.text != props.text)
        item->setProperty("text", props.text);
    // Letter spacing travels inside the font, so a change of either one writes the font again.
    if (all || drawn.font != props.font || drawn.letterSpacing != props.letterSpacing) {
        QFont font = props.font;
        font.setLetterSpacing(QFont::AbsoluteSpacing, props.letterSpacing);
        item->setProperty("font", font);
    }
    if (all || drawn.color != props.color)
        item->setProperty("color", props.color);
    if (all || drawn.wrap != props.wrap)
        item->setProperty("wrapMode", props.wrap);
    if (all || drawn.halign != props.halign)
        item->setProperty("horizontalAlignment", props.halign);
    if (all || drawn.valign != props.valign)
        item->setProperty("verticalAlignment", props.valign);
    if (all || drawn.maxLines != props.maxLines)
        item->setProperty("maximumLineCount", props.maxLines);
    if (all || drawn.elide != props.elide)
        item->setProperty("elide", props.elide);
    if (all || drawn.sizeMode != props.sizeMode)
        item->setProperty("fontSizeMode", props.sizeMode);
    if (all || drawn.minPixelSize != props.minPixelSize)
        item->setProperty("minimumPixelSize", props.minPixelSize);
    node.text = props;
    node.textSet = true;
    node.layoutDirty = true;
    ++changes;
}

// Works in two steps. The content is rebuilt when the inputs differ from those last used, and
// layout is marked only if setContent reports a change. Links are handled outside that check, so
// the receiver gets the handler of the text as it is now.
void Reconciler::applyText(RNode& node)
{
    const Environment& env = *node.env;
    TextInputs in{node.view,
                  env.font,
                  env.fontWeight,
                  env.foreground,
                  env.tracking,
                  env.tint,
                  env.colorScheme,
                  env.lineLimit,
                  env.multilineTextAlignment,
                  env.minimumScaleFactor,
                  env.truncationMode,
                  node.type == ItemType::SelectableText};
    if (!node.textInputs || !(*node.textInputs == in)) {
        auto* item = static_cast<TextItem*>(node.item);
        if (item->setContent(textContent(in))) {
            node.layoutDirty = true;
            ++changes;
        }
        node.textInputs = std::move(in);
    }
    const Text& text = *node.node().as<Text>();
    const bool links =
        std::any_of(text.runs.begin(), text.runs.end(), [](const TextRun& run) { return !run.link.isEmpty(); });
    if (links && text.onLink) {
        // The signal is connected once per node, and later passes just swap the handler.
        // Connecting on each pass would open a link several times for one press.
        if (!node.link) {
            node.link = std::make_unique<LinkReceiver>();
            QObject::connect(static_cast<TextItem*>(node.item), &TextItem::linkActivated, node.link.get(),
                             &LinkReceiver::activated);
        }
        node.link->onLink = text.onLink;
    } else if (node.link) {
        // The connection stays with nothing to call, ready for a pass in which the text has links
        // again.
        node.link->onLink = nullptr;
    }
}

void Reconciler::applySymbol(RNode& node)
{
    const Symbol& symbol = *node.node().as<Symbol>();
    const Environment& env = *node.env;
    TextProps props;
    props.text = Symbols::glyph(symbol.name);
    QFont font(QString::fromLatin1(Symbols::fontFamily));
    // QFont wants a whole pixel size above zero, so the scaled size is rounded and kept at 1 or
    // more.
    font.setPixelSize(std::max(1, int(std::lround(env.font.size * TextItem::symbolScale))));
    props.font = font;
    props.color = toQColor((symbol.color ? *symbol.color : env.foreground).resolve(env));
    props.halign = Qt::AlignHCenter;
    props.valign = Qt::AlignVCenter;
    setTextProps(node, props);
    // A symbol is the square of its glyph; a name without a glyph takes no room.
    const double side = node.text.font.pixelSize();
    node.intrinsic = node.text.text.isEmpty() ? QSizeF(0, 0) : QSizeF(side, side);
}

// Works out the whole look first, then writes the parts that differ from the last one. A shape
// with neither fill nor stroke takes the foreground colour, while one with just a stroke stays
// clear inside. The corner radius is missing here because it depends on the frame; placed sets it.
void Reconciler::applyShape(RNode& node)
{
    const Environment& env = *node.env;
    QColor fill = Qt::transparent, stroke = Qt::transparent;
    double strokeWidth = 0;
    if (node.kind() == Kind::Divider) {
        fill = toQColor(Color::separator().resolve(env));
    } else {
        const Shape& shape = *node.node().as<Shape>();
        if (shape.fill)
            fill = toQColor(shape.fill->resolve(env));
        if (shape.stroke) {
            stroke = toQColor(shape.stroke->color.resolve(env));
            strokeWidth = shape.stroke->width;
        }
        if (!shape.fill && !shape.stroke)
            fill = toQColor(env.foreground.resolve(env));
    }
    const RNode::ShapeLook look{fill, stroke, strokeWidth};
    if (node.shapeLook == look)
        return;
    ++changes;
    if (!node.shapeLook || node.shapeLook->fill != fill)
        node.item->setProperty("color", fill);
    if (node.border && (!node.shapeLook || node.shapeLook->stroke != stroke))
        node.border->setProperty("color", stroke);
    if (node.border && (!node.shapeLook || node.shapeLook->strokeWidth != strokeWidth))
        node.border->setProperty("width", strokeWidth);
    node.shapeLook = look;
}

// Writes the node's view and environment to its item. The unchecked casts rest on create having
// made the item for the same type, which holds because reconcile replaces a node whose type
// changes. Items with a natural size leave it in intrinsic for layout to read.
void Reconciler::apply(RNode& node, bool fresh)
{
    const Environment& env = *node.env;
    switch (node.type) {
    case ItemType::Text:
    case ItemType::SelectableText:
        applyText(node);
        break;
    case ItemType::Symbol:
        applySymbol(node);
        break;
    case ItemType::Spinner: {
        const Spinner& sp = *node.node().as<Spinner>();
        auto* item = static_cast<SpinnerItem*>(node.item);
        item->setLook(toQColor(env.foreground.resolve(env)), sp.lineWidth(), sp.turning);
        if (node.intrinsic != QSizeF(sp.size, sp.size)) {
            node.intrinsic = QSizeF(sp.size, sp.size);
            node.layoutDirty = true;
        }
        break;
    }
    case ItemType::Rect:
        applyShape(node);
        break;
    case ItemType::Picture: {
        const Image& img = *node.node().as<Image>();
        static_cast<PictureItem*>(node.item)->setPicture(img.picture, img.contentMode, img.clip, img.animates,
                                                         img.smooth);
        // Two pixels to a point.
        const QSizeF natural = QSizeF(img.picture->image().size()) / 2;
        // An image of 400 by 300 pixels asks for 200 by 150 points. A new picture of the same size
        // changes the drawing but not the layout.
        if (node.intrinsic != natural) {
            node.intrinsic = natural;
            node.layoutDirty = true;
        }
        break;
    }
    case ItemType::Image: {
        const Image& img = *node.node().as<Image>();
        QString source;
        QSize natural;
        if (!img.data.isEmpty()) {
            source = QStringLiteral("image://%1/%2")
                         .arg(QLatin1String(ImageStore::providerID), ImageStore::add(img.data, &natural));
        } else if (!img.file.isEmpty()) {
            source = QUrl::fromLocalFile(img.file).toString();
            natural = ImageStore::fileSize(img.file);
        }
        if (source != node.imageSource) {
            node.item->setProperty("source", source);
            node.imageSource = source;
            // An image that can't be read takes no room.
            node.intrinsic = natural.isValid() ? QSizeF(natural) : QSizeF(0, 0);
            node.layoutDirty = true;
        }
        // Image.PreserveAspectFit : Image.PreserveAspectCrop
        node.item->setProperty("fillMode", img.contentMode == ContentMode::Fit ? 1 : 2);
        break;
    }
    case ItemType::Button: {
        auto* buttonItem = static_cast<ButtonItem*>(node.item);
        if (fresh) {
            // Both read the node as drawn now, so a redraw has nothing to hand the item.
            RNode* self = &node;
            buttonItem->onTrigger = [self] {
                // A copy: the action may redraw and replace the node's view.
                const View drawn = self->view;
                if (const Button* button = drawn.node().as<Button>(); button && button->action)
                    button->action();
            };
            // If setInteractive below changes the state during a pass, nothing is lost by ignoring
            // it here: reconcile calls restyle right after apply, and that reads the state anew.
            buttonItem->onStateChange = [this, self] {
                if (!updating)
                    restyle(*self);
            };
        }
        buttonItem->setInteractive(env.enabled);
        break;
    }
    case ItemType::Drawing:
        static_cast<DrawingItem*>(node.item)->setDrawing(*node.node().as<Drawing>(), node.env);
        break;
    case ItemType::Map:
        static_cast<MapItem*>(node.item)->setMap(*node.node().as<view::Map>(), node.env);
        break;
    case ItemType::Player: {
        const view::Player& player = *node.node().as<view::Player>();
        static_cast<PlayerItem*>(node.item)->setFile(player.file);
        static_cast<PlayerItem*>(node.item)->setClip(player.clip);
        break;
    }
    case ItemType::Camera:
        static_cast<CameraItem*>(node.item)->setCamera(*node.node().as<view::Camera>());
        break;
    case ItemType::Canvas:
        static_cast<CanvasItem*>(node.item)->setCanvas(*node.node().as<view::Canvas>());
        break;
    case ItemType::Beam:
        static_cast<BeamHostView*>(node.item)->set(*node.node().as<view::Beam>(),
                                                   env.valueOr<bool>(CardEnvironment::reduceMotion, false),
                                                   env.valueOr<bool>(CardEnvironment::lowPower, false));
        break;
    case ItemType::TextField: {
        auto* field = static_cast<TextFieldItem*>(node.item);
        const Font& font = env.font;
        field->set(*node.node().as<TextInput>(), toQFont(font, effectiveWeight(font, env.fontWeight, std::nullopt)),
                   toQColor(env.foreground.resolve(env)), toQColor(Color::tertiary().resolve(env)), env.enabled);
        // The natural width is a fixed 120, but the height comes from the field itself, so it is
        // asked for after set has given it the font.
        const QSizeF size(120, field->contentHeight());
        if (node.intrinsic != size) {
            node.intrinsic = size;
            node.layoutDirty = true;
        }
        break;
    }
    case ItemType::Slider: {
        auto* slider = static_cast<SliderItem*>(node.item);
        slider->set(*node.node().as<view::Slider>(), toQColor(env.effectiveTint().resolve(env)),
                    toQColor(Color::secondary().opacity(0.3).resolve(env)), env.enabled);
        // The size is constant, so the dirty mark of a fresh node covers it and no comparison is
        // needed.
        node.intrinsic = QSizeF(160, SliderItem::knob + 4);
        break;
    }
    case ItemType::Flick: {
        const Scroll& scroll = *node.node().as<Scroll>();
        // Flickable.HorizontalFlick = 1, VerticalFlick = 2, both = 3
        const int direction = (scroll.horizontal ? 1 : 0) | (scroll.vertical ? 2 : 0);
        node.item->setProperty("flickableDirection", direction);
        node.item->setProperty("indicators", scroll.showsIndicators);
        // The last request is remembered, so a redraw that repeats it does not pull back a person
        // who has scrolled on. Going to none in between lets the same id be revealed again. The
        // move itself is queued because the children it searches are reconciled after apply.
        if (scroll.revealed != node.revealed) {
            node.revealed = scroll.revealed;
            if (scroll.revealed)
                appeared_.push_back(
                    [this, self = &node, drawn = std::weak_ptr<bool>(node.token), id = *scroll.revealed] {
                        if (!drawn.expired())
                            reveal(*self, id);
                    });
        }
        break;
    }
    default:
        break;
    }
    // This runs besides the switch: pointer, drop, drag and key items belong to modifiers and have
    // no case above.
    if (node.kind() == Kind::Modified)
        applyModifier(node, fresh);
    // Focus is taken from the queue, not in the middle of the pass. The item could be deleted
    // before then, which the QPointer notices.
    if (fresh && node.type == ItemType::Keys)
        appeared_.push_back([item = QPointer<QQuickItem>(node.item)] {
            if (auto* keys = qobject_cast<KeyItem*>(item.data()))
                keys->takeIdleFocus();
        });
}

// Carries a modifier's values over to its item. Handlers are handed over again on each pass, so
// they follow the latest closures, while help and context menus are passed to the host together
// with the node they belong to.
void Reconciler::applyModifier(RNode& node, bool fresh)
{
    const Modifier& modifier = *node.modifier();
    QQuickItem* item = node.item;
    if (const auto* opacity = std::get_if<mod::Opacity>(&modifier)) {
        item->setOpacity(std::clamp(opacity->value, 0.0, 1.0));
    } else if (std::holds_alternative<mod::Clip>(modifier)) {
        item->setClip(true);
    } else if (std::holds_alternative<mod::Hidden>(modifier)) {
        item->setVisible(false);
    } else if (const auto* hitTesting = std::get_if<mod::HitTesting>(&modifier)) {
        item->setEnabled(hitTesting->enabled);
    } else if (node.type == ItemType::Pointer) {
        auto* pointer = static_cast<PointerItem*>(item);
        // The handlers below keep this plain pointer, which holds because destroy empties them
        // before the node goes.
        RNode* self = &node;
        if (const auto* hover = std::get_if<mod::OnHover>(&modifier)) {
            pointer->setHandlers(hover->action, {}, {});
        } else if (std::holds_alternative<mod::Help>(modifier)) {
            pointer->setHandlers([this, self](bool on) { host_.helpHovered(*self, on); }, {}, {});
        } else if (std::holds_alternative<mod::ContextMenu>(modifier)) {
            pointer->setHandlers({}, [this, self](QPointF pos) { host_.menuRequested(*self, pos); }, {});
        } else if (std::holds_alternative<mod::TakesPointer>(modifier)) {
            pointer->takeAll();
        }
        if (fresh && pointer->isHovered())
            pointer->update();
    } else if (std::holds_alternative<mod::KeyboardShortcut>(modifier)) {
        bindShortcut(node);
    } else if (const auto* drops = std::get_if<mod::DropURLs>(&modifier)) {
        static_cast<DropItem*>(item)->setHandlers(drops->accepts, drops->targeted, drops->drop);
    } else if (const auto* dragOut = std::get_if<mod::DragOut>(&modifier)) {
        static_cast<DragSourceItem*>(item)->setDrag(dragOut->drag);
    }
}

// Binds the key in the owner's window. Without a window there is nothing to attach to and the node
// is left unbound; a later pass that applies it tries again.
void Reconciler::bindShortcut(RNode& node)
{
    const auto& shortcut = std::get<mod::KeyboardShortcut>(*node.modifier());
    QQuickWindow* window = owner_->window();
    if (!window)
        return;
    QStringList parts;
    if (shortcut.modifiers & KeyCtrl)
        parts << QStringLiteral("Ctrl");
    if (shortcut.modifiers & KeyMeta)
        parts << QStringLiteral("Meta");
    if (shortcut.modifiers & KeyAlt)
        parts << QStringLiteral("Alt");
    if (shortcut.modifiers & KeyShift)
        parts << QStringLiteral("Shift");
    parts << shortcut.key;
    // Ctrl and Shift with the key S become Ctrl+Shift+S. The portable form keeps these names from
    // being read in the user's language.
    const QKeySequence seq = QKeySequence::fromString(parts.join(QLatin1Char('+')), QKeySequence::PortableText);
    // Made once, with the key changed in place afterwards. The button is looked up at the moment
    // of the press, so a redraw of the wrapped content needs no new binding.
    if (!node.shortcut) {
        RNode* self = &node;
        node.shortcut = std::make_unique<KeyShortcut>(window, [self] {
            // The shortcut presses the first button it wraps.
            RNode* cur = self;
            // Follows the first child at each level and does not turn back: a button that comes
            // second in a row is not found, and then the key does nothing.
            while (cur && cur->kind() != Kind::Button)
                cur = cur->children.empty() ? nullptr : cur->children.front().get();
            if (cur)
                if (auto* button = qobject_cast<ButtonItem*>(cur->item))
                    button->trigger();
        });
    }
    if (node.shortcut->key() != seq)
        node.shortcut->setKey(seq);
}

namespace {

// Whether Return alone presses this button: a keyboard shortcut of that key wraps it.
bool isDefaultButton(const RNode& button)
{
    // Climbs through the modifiers directly around the button, and the nearest shortcut decides
    // alone. With Escape inside and Return outside, the answer is false.
    for (const RNode* outer = button.parent; outer && outer->kind() == Kind::Modified; outer = outer->parent)
        if (const auto* shortcut = std::get_if<mod::KeyboardShortcut>(outer->modifier()))
            return shortcut->modifiers == 0 && shortcut->key.compare(QLatin1String("Return"), Qt::CaseInsensitive) == 0;
    return false;
}

// The ring that shows the keyboard is on a button, just outside its label. It is always there,
// clear without focus, so focus redraws the label in place; a custom style draws its own.
View focusRing(bool focused, double radius)
{
    return roundedRectangle(radius).strokeBorder(focused ? Color::tint() : Color::clear(), 2).padding(-2);
}

} // namespace

// Draws a button's label through its style for the current pressed, hovered and focused state.
void Reconciler::restyle(RNode& node)
{
    // Runs in two settings: from reconcile as part of a pass, and from the item when it is
    // pressed, hovered or focused. The second has no pass around it to finish the work, which the
    // end of this method makes up for.
    const Button& button = *node.node().as<Button>();
    auto* item = static_cast<ButtonItem*>(node.item);
    const Environment& env = *node.env;
    ButtonConfiguration cfg;
    cfg.label = button.label;
    cfg.role = button.role;
    cfg.enabled = env.enabled;
    cfg.pressed = item->isPressed();
    cfg.hovered = item->isHovered() && env.enabled;
    cfg.focused = item->isFocused();
    const ButtonStyle& style = env.buttonStyle;
    View styled;
    const std::optional<Color> roleColor =
        button.role == ButtonRole::Destructive ? std::optional<Color>(Color::hue(Hue::Red)) : std::nullopt;
    switch (style.kind) {
    case ButtonStyle::Kind::Custom:
        styled = style.body ? style.body(cfg, env) : cfg.label;
        break;
    case ButtonStyle::Kind::Plain:
        styled = cfg.label.opacity(cfg.pressed ? 0.6 : 1);
        if (roleColor)
            styled = styled.foreground(*roleColor);
        styled = styled.overlay(focusRing(cfg.focused, 4));
        break;
    case ButtonStyle::Kind::Link:
        styled = cfg.label.foreground(roleColor ? *roleColor : Color::tint()).opacity(cfg.pressed ? 0.6 : 1);
        styled = styled.overlay(focusRing(cfg.focused, 4));
        break;
    case ButtonStyle::Kind::Automatic: {
        View label = cfg.label.padding(EdgeInsets{3, 10, 3, 10}).frame(Frame{.minHeight = 22});
        // Reads the modifiers through node.parent. reconcile sets the parent before it comes here,
        // and the nodes outside have taken their new views by then.
        if (isDefaultButton(node)) {
            // The button Return presses is filled with the tint, so a person sees what the key does.
            const double shade = cfg.pressed ? -0.12 : cfg.hovered ? 0.05 : 0;
            styled = label.foreground(roleColor ? *roleColor : Color::white())
                         .background(roundedRectangle(6).fill(Color::tint().brightness(shade)))
                         .opacity(cfg.enabled ? 1 : 0.45);
        } else {
            // Pressed wins over hovered, and each state is a step darker or lighter against the
            // ground: 0.22, 0.16, then 0.1 at rest.
            const double fill = cfg.pressed ? 0.22 : cfg.hovered ? 0.16 : 0.1;
            if (roleColor)
                label = label.foreground(*roleColor);
            styled = label.background(roundedRectangle(6).fill(Color::primary().opacity(fill)))
                         .overlay(roundedRectangle(6).strokeBorder(Color::separator(), 1))
                         .opacity(cfg.enabled ? 1 : 0.45);
        }
        styled = styled.overlay(focusRing(cfg.focused, 8));
        break;
    }
    }
    // What was drawn stays while the styled label and its environment are as they were; one
    // holding a closure, builder or timeline has no fingerprint and is drawn anew every time.
    const std::size_t envPrint = fingerprintOf(env);
    // Zero stands for a label without a fingerprint. Setting the lowest bit keeps a real hash from
    // ever being zero: 6 becomes 7, and 0 becomes 1. A look of zero fails the test for kept, so
    // such a label is resolved again.
    std::size_t look = 0;
    if (const std::size_t drawn = fingerprintOf(styled, env, envPrint))
        look = qHashMulti(drawn, envPrint) | 1;
    const bool kept = look && look == node.styled && !node.children.empty();
    const bool wasUpdating = updating;
    if (!kept) {
        Resolver resolver = host_.resolver();
        // The suffix gives the label an identity of its own that stays the same between redraws.
        // The old label can thus be reused below, and the identity assertion in reconcile holds.
        Element element = resolver.resolve(styled, node.env, node.identity + QLatin1String("/l"));
        node.styled = look;
        ++labelsDrawn;
        // Gathers one cadence over the labels drawn: the first is taken as it is, and after that
        // just Second replaces it.
        if (const auto cadence = resolver.fastestCadence(); cadence && (!labelCadence || *cadence == Cadence::Second))
            labelCadence = cadence;
        // Gives the first label an empty slot to be moved from; reconcile sees no old node and
        // creates one.
        if (node.children.empty())
            node.children.emplace_back();
        // Marks the nested reconcile as a pass of its own, so that disappear actions are queued
        // and state changes do not come back into restyle. The former value is put back
        // afterwards, since this may already be inside a larger pass.
        updating = true;
        node.children[0] = reconcile(std::move(node.children[0]), element, &node, node.item);
        updating = wasUpdating;
    }

    // Bindings of focus around this button follow it.
    if (cfg.focused != node.lastFocused) {
        node.lastFocused = cfg.focused;
        // Tells each focus binding among the modifiers directly around the button, and stops at
        // the first view that is not a modifier.
        for (RNode* outer = node.parent; outer && outer->kind() == Kind::Modified; outer = outer->parent)
            if (const auto* focus = std::get_if<mod::Focused>(outer->modifier()); focus && focus->focused.set) {
                auto set = focus->focused.set;
                const bool focused = cfg.focused;
                std::weak_ptr<bool> drawn = outer->token;
                // Posted to the event loop because setting a binding can redraw the card while
                // this button is still being styled. If the modifier's node is gone by then, its
                // token has expired and nothing is set.
                QTimer::singleShot(0, context_, [set, focused, drawn] {
                    if (!drawn.expired())
                        set(focused);
                });
            }
    }
    // Outside a pass the host must be told of the new label, and the actions queued while making
    // it must be run here. Inside one, both are left to that pass. The host comes first, before
    // any action can change the tree again.
    if (!wasUpdating && !kept) {
        host_.restyled(node);
        runAppeared();
    }
}

// ---- what layout asks of the items ---------------------------------------------------------------

QSizeF Reconciler::measureText(LayoutNode& text, Proposal proposal)
{
    // Both casts go unchecked, so this is for text nodes alone. Only the proposed width is passed
    // on, as the height is part of the answer.
    auto* item = static_cast<TextItem*>(static_cast<RNode&>(text).item);
    return item->measure(proposal.width);
}

double Reconciler::textAscent(LayoutNode& text)
{
    return static_cast<TextItem*>(static_cast<RNode&>(text).item)->ascent();
}

// Writes a frame from layout to the item, in the coordinates of its parent item. A shape is first
// fitted into the frame, which also gives its corner radius. Changes are counted only where a
// position, size or scale differs, so placing a still tree again counts nothing.
void Reconciler::placed(LayoutNode& node, const QRectF& frame)
{
    RNode& rendered = static_cast<RNode&>(node);
    QRectF geometry = frame;
    if (const Shape* shape = rendered.node().as<Shape>()) {
        const ShapeFrame drawn = shapeFrame(*shape, frame);
        rendered.item->setProperty("radius", drawn.radius);
        geometry = drawn.rect;
    }
    // A row too narrow for what can't shrink draws nothing past its ends.
    if (rendered.node().kind() == Kind::Stack)
        rendered.item->setClip(node.cutsOverflow);
    // A view shrunk to fit keeps its own size and is drawn scaled into its frame.
    const double scale = node.scale > 0 ? node.scale : 1;
    // At a scale of 0.5 a frame 100 wide gives an item 200 wide, which is drawn 100 wide again. A
    // scale of zero or less counts as 1, which also keeps this from dividing by zero.
    const QSizeF size = geometry.size() / scale;
    // Placed again where it was, an item leaves nothing to repaint.
    if (geometry.topLeft() != rendered.item->position() || size != rendered.item->size())
        ++changes;
    rendered.item->setPosition(geometry.topLeft());
    rendered.item->setSize(size);
    if (rendered.item->scale() != scale) {
        ++changes;
        // Qt scales around the centre by default, which would draw the item away from the corner
        // of its frame.
        rendered.item->setTransformOrigin(QQuickItem::TopLeft);
        rendered.item->setScale(scale);
        // What paints itself does so at the pixels it is shown at.
        PaintedItem::repaintIn(rendered.item);
    }
    // Of a first-that-fits stack's candidates only the one given room is drawn.
    if (rendered.parent)
        if (const Stack* stack = rendered.parent->node().as<Stack>(); stack && stack->kind == Stack::Kind::FirstFit)
            rendered.item->setVisible(!geometry.isEmpty());
}

// Scrolls up or down by as little as brings the view into sight. A view already in sight, or an id
// that is not found, leaves the position alone.
void Reconciler::reveal(RNode& scroll, const QString& id)
{
    // The outermost view of that id: its modifiers share its identity.
    const QString suffix = QLatin1String("/#") + id;
    // Nearest first, so a row's own views of the same id further in are passed over.
    std::vector<RNode*> pending{&scroll};
    RNode* found = nullptr;
    // The list grows while it is walked, so it is read by index: an iterator would not survive a
    // reallocation. Only children are searched, not attachments.
    for (std::size_t next = 0; next < pending.size() && !found; ++next) {
        for (auto& child : pending[next]->children) {
            if (child->identity.endsWith(suffix)) {
                found = child.get();
                break;
            }
            pending.push_back(child.get());
        }
    }
    QQuickItem* content = scroll.container();
    if (!found || !content || !found->item)
        return;
    // Mapped into the content item, so that it can be compared with contentY whatever lies between
    // the two.
    const QRectF shown = found->item->mapRectToItem(content, QRectF(QPointF(), found->item->size()));
    const double top = scroll.item->property("contentY").toDouble();
    const double height = scroll.item->height();
    // In a viewport 200 high scrolled to 100, a row from 350 to 390 gives min(350, 190) = 190, its
    // end at the lower edge. One from 260 to 600 is taller than the viewport and gives min(260,
    // 400) = 260, so that its start is shown.
    double target = top;
    if (shown.top() < top)
        target = shown.top();
    else if (shown.bottom() > top + height)
        target = std::min(shown.top(), shown.bottom() - height);
    // The furthest position that still fills the viewport. For content shorter than the viewport
    // it is 0, which keeps the clamp's bounds in order.
    const double most = std::max(0.0, scroll.item->property("contentHeight").toDouble() - height);
    target = std::clamp(target, 0.0, most);
    if (target != top)
        scroll.item->setProperty("contentY", target);
}

void Reconciler::scrollContentSized(LayoutNode& scroll, const QSizeF& size)
{
    RNode& rendered = static_cast<RNode&>(scroll);
    QQuickItem* item = rendered.item;
    // Compared before the new size is written. Anchoring follows a change of size alone, so a
    // redraw that leaves the size as it was does not throw a person who scrolled back to the end.
    const bool resized = item->property("contentHeight").toDouble() != size.height();
    const bool widened = item->property("contentWidth").toDouble() != size.width();
    item->setProperty("contentWidth", size.width());
    item->setProperty("contentHeight", size.height());
    // Placed already: the viewport's size is known. An area that scrolls only sideways keeps
    // its trailing end in view.
    const Scroll* scrollView = rendered.node().as<Scroll>();
    // An area that scrolls both ways fails this test and is anchored by its height below.
    if (scrollView && scrollView->anchorsAtEnd && scrollView->horizontal && !scrollView->vertical) {
        if (widened)
            item->setProperty("contentX", std::max(0.0, size.width() - item->width()));
    } else if (scrollView && scrollView->anchorsAtEnd && resized) {
        // Content 500 high in a viewport of 200 goes to 300, which shows its last part. Content
        // that fits stays at 0.
        item->setProperty("contentY", std::max(0.0, size.height() - item->height()));
    }
}

} // namespace ui
} // namespace merrowby
