#include "ui/view/Reconciler_p.h"

#include "ui/view/DragSource_p.h"
#include "ui/view/DrawingItem_p.h"
#include "ui/view/DropItem_p.h"
#include "ui/view/FieldItems_p.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include "core/view/Fingerprint.h"
#include "core/view/Symbols.h"
#include "ui/view/Fonts.h"
#include "ui/view/Items_p.h"
#include "ui/view/ScrollWatch_p.h"
#include "ui/view/SpinnerItem_p.h"
#include "ui/view/TextItem_p.h"

namespace merrowby {

namespace ui {

using namespace view;

namespace {

constexpr double kSymbolScale = TextItem::kSymbolScale;

QColor toQColor(const Rgba& c)
{
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
}

int effectiveWeight(const Font& f, std::optional<int> envWeight, std::optional<int> own)
{
    if (own)
        return *own;
    if (envWeight)
        return *envWeight;
    return f.weight;
}

ItemType typeFor(const Element& e)
{
    switch (e.kind()) {
    case Kind::Text:
        return e.env->textSelectable ? ItemType::SelectableText : ItemType::Text;
    case Kind::Symbol:
        return ItemType::Symbol;
    case Kind::Shape:
    case Kind::Divider:
        return ItemType::Rect;
    case Kind::Image:
        return ItemType::Image;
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
    case Kind::Modified: {
        const Modifier& m = *e.modifier();
        if (std::holds_alternative<mod::OnHover>(m) || std::holds_alternative<mod::Help>(m)
            || std::holds_alternative<mod::ContextMenu>(m))
            return ItemType::Pointer;
        if (std::holds_alternative<mod::DropURLs>(m))
            return ItemType::Drop;
        if (std::holds_alternative<mod::DragOut>(m))
            return ItemType::DragSource;
        return ItemType::Plain;
    }
    default:
        return ItemType::Plain;
    }
}

// The content of a text's item, from what it is drawn from alone.
TextItem::Content textContent(const TextInputs& in)
{
    const Text& t = *in.text.node().as<Text>();
    auto resolved = [&](const Color& c) { return toQColor(c.resolve(in.colorScheme, in.tint)); };
    const Font font = t.font ? *t.font : in.font;
    TextItem::Content c;
    c.font = toQFont(font, effectiveWeight(font, in.fontWeight, t.weight));
    c.color = resolved(t.color ? *t.color : in.foreground);
    c.letterSpacing = t.tracking ? *t.tracking : in.tracking;
    const QColor tint = resolved(in.tint ? *in.tint : Color::accent());
    QString mono; // looked up for the first run in code
    for (const TextRun& r : t.runs) {
        TextItem::Run out;
        if (!r.symbol.isEmpty()) {
            const auto code = Symbols::codePoint(r.symbol);
            if (!code)
                continue; // a symbol that does not exist draws nothing
            const char32_t glyph = *code;
            out.text = QString::fromUcs4(&glyph, 1);
            out.symbol = true;
            out.format.setFontFamilies({QString::fromLatin1(Symbols::kFontFamily)});
            out.format.setFontWeight(QFont::Normal);
            out.format.setFontItalic(false);
        } else {
            out.text = r.text;
            c.plain += r.text;
            if (r.weight)
                out.format.setFontWeight(std::clamp(*r.weight, 1, 1000));
            if (r.italic)
                out.format.setFontItalic(true);
            if (r.underline)
                out.format.setFontUnderline(true);
            if (r.strikethrough)
                out.format.setFontStrikeOut(true);
            if (r.monospaced) {
                if (mono.isEmpty())
                    mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
                out.format.setFontFamilies({mono});
            }
        }
        if (r.color)
            out.format.setForeground(resolved(*r.color));
        else if (!r.link.isEmpty())
            out.format.setForeground(tint);
        out.link = r.link;
        c.runs.push_back(std::move(out));
    }
    c.maxLines = in.lineLimit ? std::max(1, *in.lineLimit) : INT_MAX;
    switch (in.alignment) {
    case TextAlignment::Leading:
        c.alignment = Qt::AlignLeft;
        break;
    case TextAlignment::Center:
        c.alignment = Qt::AlignHCenter;
        break;
    case TextAlignment::Trailing:
        c.alignment = Qt::AlignRight;
        break;
    }
    c.minimumScale = std::clamp(in.minimumScaleFactor, 0.01, 1.0);
    c.selectable = in.selectable;
    c.selection = tint;
    c.selection.setAlphaF(0.3f);
    return c;
}

} // namespace

Reconciler::Reconciler(Host& host, QQuickItem* owner, QObject* context) : host_(host), owner_(owner), context_(context)
{}

void Reconciler::runAppeared()
{
    auto handlers = std::move(appeared_);
    appeared_.clear();
    for (auto& h : handlers)
        if (h)
            h();
}

std::unique_ptr<RNode> Reconciler::create(ItemType type, QQuickItem* container)
{
    auto n = std::make_unique<RNode>();
    n->type = type;
    QQuickItem* item = nullptr;
    switch (n->type) {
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
    case ItemType::Flick:
        item = ItemFactory::instance().create(QmlItem::Flickable);
        if (item) {
            // Reads the scroll view as drawn now, so its latest handler hears.
            auto* watch = new ScrollWatch(item);
            watch->onMoved = [node = n.get(), drawn = std::weak_ptr<bool>(n->token), item] {
                const Scroll* s = drawn.expired() ? nullptr : node->node().as<Scroll>();
                if (s && s->onScroll)
                    s->onScroll(item->property("contentY").toDouble(), item->height(),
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
    }
    if (!item)
        item = new QQuickItem; // the QML module is missing: draw nothing, keep the tree
    item->setParent(container);
    item->setParentItem(container);
    if (n->type == ItemType::Rect)
        n->border = item->property("border").value<QObject*>();
    n->item = item;
    ++created;
    ++changes;
    return n;
}

void Reconciler::destroy(std::unique_ptr<RNode> n, bool top)
{
    if (!n)
        return;
    for (auto& c : n->children)
        destroy(std::move(c), false);
    for (auto& a : n->attachments)
        destroy(std::move(a), false);
    if (const Modifier* m = n->modifier()) {
        if (const auto* d = std::get_if<mod::OnDisappear>(m); d && d->action) {
            auto action = d->action;
            if (updating)
                appeared_.push_back(action);
            else
                action();
        }
        if (std::holds_alternative<mod::ContextMenu>(*m) || std::holds_alternative<mod::Help>(*m))
            host_.viewGone(*n);
    }
    if (auto* b = qobject_cast<ButtonItem*>(n->item)) {
        b->onTrigger = nullptr;
        b->onStateChange = nullptr;
    }
    if (auto* p = qobject_cast<PointerItem*>(n->item))
        p->setHandlers({}, {}, {});
    if (auto* d = qobject_cast<DropItem*>(n->item))
        d->setHandlers(false, {}, {});
    if (auto* d = qobject_cast<DragSourceItem*>(n->item))
        d->setDrag({});
    n->shortcut.reset();
    if (n->item) {
        ++removed;
        ++changes;
    }
    if (n->item && top) {
        // Only the top of a removed subtree is released; its descendants go with it.
        n->item->setVisible(false);
        n->item->setParentItem(nullptr);
        n->item->deleteLater();
    }
    n->item = nullptr;
}

std::unique_ptr<RNode> Reconciler::reconcile(std::unique_ptr<RNode> old, Element& e, RNode* parent,
                                             QQuickItem* container)
{
    const ItemType type = typeFor(e);
    if (old) {
        const bool compatible = old->kind() == e.kind() && old->type == type
                                && (e.kind() != Kind::Modified || old->modifier()->index() == e.modifier()->index());
        if (!compatible) {
            old->parent = parent;
            destroy(std::move(old));
        }
    }
    const bool fresh = !old;
    std::unique_ptr<RNode> n = fresh ? create(type, container) : std::move(old);
    if (fresh || !sameLayout(n->node(), e.node()))
        n->layoutDirty = true;
    n->view = e.view;
    n->env = e.env;
    // A node is only ever reused for an element of its own identity (matched by it, or a
    // button's label under its button), so only a new node takes it.
    if (fresh)
        n->identity = e.identity;
    Q_ASSERT(n->identity == e.identity);
    if (n->gridRowSizes != e.gridRowSizes)
        n->gridRowSizes = e.gridRowSizes;
    n->parent = parent;
    apply(*n, fresh);

    if (e.kind() == Kind::Button) {
        restyle(*n);
    } else {
        QQuickItem* inner = n->container();
        if (n->children.size() != e.children.size())
            n->layoutDirty = true;
        reconcileList(n->children, e.children, n.get(), inner, 0);
        const Modifier* m = e.modifier();
        const bool popover = m && std::holds_alternative<mod::Popover>(*m);
        if (popover) {
            for (auto& a : n->attachments)
                destroy(std::move(a));
            n->attachments.clear();
        } else {
            const double z = (m && std::holds_alternative<mod::Background>(*m)) ? -1 : 1;
            if (n->attachments.size() != e.attachments.size())
                n->layoutDirty = true;
            reconcileList(n->attachments, e.attachments, n.get(), n->item, z);
        }
    }
    if (fresh)
        if (const Modifier* m = n->modifier())
            if (const auto* a = std::get_if<mod::OnAppear>(m); a && a->action)
                appeared_.push_back(a->action);
    return n;
}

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
        auto n = reconcile(std::move(old), elements[i], parent, container);
        const double z = zBase == 0 ? double(i) : zBase;
        if (n->z != z) {
            n->item->setZ(z);
            n->z = z;
        }
        if (inPlace)
            nodes[i] = std::move(n);
        else
            result.push_back(std::move(n));
    }
    if (inPlace)
        return;
    for (auto& left : nodes)
        if (left)
            destroy(std::move(left));
    nodes = std::move(result);
}

void Reconciler::setTextProps(RNode& n, const TextProps& t)
{
    if (n.textSet && n.text == t)
        return;
    QQuickItem* item = n.item;
    const bool all = !n.textSet;
    const TextProps& o = n.text;
    if (all || o.format != t.format)
        item->setProperty("textFormat", t.format);
    if (all || o.text != t.text)
        item->setProperty("text", t.text);
    if (all || o.font != t.font || o.letterSpacing != t.letterSpacing) {
        QFont f = t.font;
        f.setLetterSpacing(QFont::AbsoluteSpacing, t.letterSpacing);
        item->setProperty("font", f);
    }
    if (all || o.color != t.color)
        item->setProperty("color", t.color);
    if (all || o.wrap != t.wrap)
        item->setProperty("wrapMode", t.wrap);
    if (all || o.halign != t.halign)
        item->setProperty("horizontalAlignment", t.halign);
    if (all || o.valign != t.valign)
        item->setProperty("verticalAlignment", t.valign);
    if (all || o.maxLines != t.maxLines)
        item->setProperty("maximumLineCount", t.maxLines);
    if (all || o.elide != t.elide)
        item->setProperty("elide", t.elide);
    if (all || o.sizeMode != t.sizeMode)
        item->setProperty("fontSizeMode", t.sizeMode);
    if (all || o.minPixelSize != t.minPixelSize)
        item->setProperty("minimumPixelSize", t.minPixelSize);
    n.text = t;
    n.textSet = true;
    n.layoutDirty = true;
    ++changes;
}

void Reconciler::applyText(RNode& n)
{
    const Environment& env = *n.env;
    TextInputs in{n.view,
                  env.font,
                  env.fontWeight,
                  env.foreground,
                  env.tracking,
                  env.tint,
                  env.colorScheme,
                  env.lineLimit,
                  env.multilineTextAlignment,
                  env.minimumScaleFactor,
                  n.type == ItemType::SelectableText};
    if (!n.textInputs || !(*n.textInputs == in)) {
        auto* item = static_cast<TextItem*>(n.item);
        if (item->setContent(textContent(in))) {
            n.layoutDirty = true;
            ++changes;
        }
        n.textInputs = std::move(in);
    }
    const Text& t = *n.node().as<Text>();
    const bool links = std::any_of(t.runs.begin(), t.runs.end(), [](const TextRun& r) { return !r.link.isEmpty(); });
    if (links && t.onLink) {
        if (!n.link) {
            n.link = std::make_unique<LinkReceiver>();
            QObject::connect(static_cast<TextItem*>(n.item), &TextItem::linkActivated, n.link.get(),
                             &LinkReceiver::activated);
        }
        n.link->onLink = t.onLink;
    } else if (n.link) {
        n.link->onLink = nullptr;
    }
}

void Reconciler::applySymbol(RNode& n)
{
    const Symbol& s = *n.node().as<Symbol>();
    const Environment& env = *n.env;
    TextProps p;
    p.text = Symbols::glyph(s.name);
    QFont f(QString::fromLatin1(Symbols::kFontFamily));
    f.setPixelSize(std::max(1, int(std::lround(env.font.size * kSymbolScale))));
    p.font = f;
    p.color = toQColor((s.color ? *s.color : env.foreground).resolve(env));
    p.halign = Qt::AlignHCenter;
    p.valign = Qt::AlignVCenter;
    setTextProps(n, p);
    // A symbol is the square of its glyph; a name without a glyph takes no room.
    const double side = n.text.font.pixelSize();
    n.intrinsic = n.text.text.isEmpty() ? QSizeF(0, 0) : QSizeF(side, side);
}

void Reconciler::applyShape(RNode& n)
{
    const Environment& env = *n.env;
    QColor fill = Qt::transparent, stroke = Qt::transparent;
    double strokeWidth = 0;
    if (n.kind() == Kind::Divider) {
        fill = toQColor(Color::separator().resolve(env));
    } else {
        const Shape& s = *n.node().as<Shape>();
        if (s.fill)
            fill = toQColor(s.fill->resolve(env));
        if (s.stroke) {
            stroke = toQColor(s.stroke->color.resolve(env));
            strokeWidth = s.stroke->width;
        }
        if (!s.fill && !s.stroke)
            fill = toQColor(env.foreground.resolve(env));
    }
    const RNode::ShapeLook look{fill, stroke, strokeWidth};
    if (n.shapeLook == look)
        return;
    ++changes;
    if (!n.shapeLook || n.shapeLook->fill != fill)
        n.item->setProperty("color", fill);
    if (n.border && (!n.shapeLook || n.shapeLook->stroke != stroke))
        n.border->setProperty("color", stroke);
    if (n.border && (!n.shapeLook || n.shapeLook->strokeWidth != strokeWidth))
        n.border->setProperty("width", strokeWidth);
    n.shapeLook = look;
}

void Reconciler::apply(RNode& n, bool fresh)
{
    const Environment& env = *n.env;
    switch (n.type) {
    case ItemType::Text:
    case ItemType::SelectableText:
        applyText(n);
        break;
    case ItemType::Symbol:
        applySymbol(n);
        break;
    case ItemType::Spinner: {
        const Spinner& sp = *n.node().as<Spinner>();
        auto* item = static_cast<SpinnerItem*>(n.item);
        item->setLook(toQColor(env.foreground.resolve(env)), sp.lineWidth(), sp.turning);
        if (n.intrinsic != QSizeF(sp.size, sp.size)) {
            n.intrinsic = QSizeF(sp.size, sp.size);
            n.layoutDirty = true;
        }
        break;
    }
    case ItemType::Rect:
        applyShape(n);
        break;
    case ItemType::Image: {
        const Image& img = *n.node().as<Image>();
        QString source;
        QSize natural;
        if (!img.data.isEmpty()) {
            source = QStringLiteral("image://%1/%2")
                         .arg(QLatin1String(ImageStore::kProviderId), ImageStore::add(img.data, &natural));
        } else if (!img.file.isEmpty()) {
            source = QUrl::fromLocalFile(img.file).toString();
            natural = ImageStore::fileSize(img.file);
        }
        if (source != n.imageSource) {
            n.item->setProperty("source", source);
            n.imageSource = source;
            // An image that can't be read takes no room.
            n.intrinsic = natural.isValid() ? QSizeF(natural) : QSizeF(0, 0);
            n.layoutDirty = true;
        }
        // Image.PreserveAspectFit : Image.PreserveAspectCrop
        n.item->setProperty("fillMode", img.contentMode == ContentMode::Fit ? 1 : 2);
        break;
    }
    case ItemType::Button: {
        auto* b = static_cast<ButtonItem*>(n.item);
        if (fresh) {
            // Both read the node as drawn now, so a redraw has nothing to hand the item.
            RNode* self = &n;
            b->onTrigger = [self] {
                // A copy: the action may redraw and replace the node's view.
                const View drawn = self->view;
                if (const Button* button = drawn.node().as<Button>(); button && button->action)
                    button->action();
            };
            b->onStateChange = [this, self] {
                if (!updating)
                    restyle(*self);
            };
        }
        b->setInteractive(env.enabled);
        break;
    }
    case ItemType::Drawing:
        static_cast<DrawingItem*>(n.item)->setDrawing(*n.node().as<Drawing>(), n.env);
        break;
    case ItemType::TextField: {
        auto* field = static_cast<TextFieldItem*>(n.item);
        const Font& font = env.font;
        field->set(*n.node().as<TextInput>(), toQFont(font, effectiveWeight(font, env.fontWeight, std::nullopt)),
                   toQColor(env.foreground.resolve(env)), toQColor(Color::tertiary().resolve(env)), env.enabled);
        const QSizeF size(120, field->contentHeight());
        if (n.intrinsic != size) {
            n.intrinsic = size;
            n.layoutDirty = true;
        }
        break;
    }
    case ItemType::Slider: {
        auto* slider = static_cast<SliderItem*>(n.item);
        slider->set(*n.node().as<view::Slider>(), toQColor(env.effectiveTint().resolve(env)),
                    toQColor(Color::secondary().opacity(0.3).resolve(env)), env.enabled);
        n.intrinsic = QSizeF(160, SliderItem::knob + 4);
        break;
    }
    case ItemType::Flick: {
        const Scroll& s = *n.node().as<Scroll>();
        // Flickable.HorizontalFlick = 1, VerticalFlick = 2, both = 3
        const int direction = (s.horizontal ? 1 : 0) | (s.vertical ? 2 : 0);
        n.item->setProperty("flickableDirection", direction);
        n.item->setProperty("indicators", s.showsIndicators);
        break;
    }
    default:
        break;
    }
    if (n.kind() == Kind::Modified)
        applyModifier(n, fresh);
}

void Reconciler::applyModifier(RNode& n, bool fresh)
{
    const Modifier& m = *n.modifier();
    QQuickItem* item = n.item;
    if (const auto* o = std::get_if<mod::Opacity>(&m)) {
        item->setOpacity(std::clamp(o->value, 0.0, 1.0));
    } else if (std::holds_alternative<mod::Clip>(m)) {
        item->setClip(true);
    } else if (std::holds_alternative<mod::Hidden>(m)) {
        item->setVisible(false);
    } else if (const auto* h = std::get_if<mod::HitTesting>(&m)) {
        item->setEnabled(h->enabled);
    } else if (n.type == ItemType::Pointer) {
        auto* p = static_cast<PointerItem*>(item);
        RNode* self = &n;
        if (const auto* hover = std::get_if<mod::OnHover>(&m)) {
            p->setHandlers(hover->action, {}, {});
        } else if (std::holds_alternative<mod::Help>(m)) {
            p->setHandlers([this, self](bool on) { host_.helpHovered(*self, on); }, {}, {});
        } else if (std::holds_alternative<mod::ContextMenu>(m)) {
            p->setHandlers({}, [this, self](QPointF pos) { host_.menuRequested(*self, pos); }, {});
        }
        if (fresh && p->isHovered())
            p->update();
    } else if (std::holds_alternative<mod::KeyboardShortcut>(m)) {
        bindShortcut(n);
    } else if (const auto* d = std::get_if<mod::DropURLs>(&m)) {
        static_cast<DropItem*>(item)->setHandlers(d->accepts, d->targeted, d->drop);
    } else if (const auto* o = std::get_if<mod::DragOut>(&m)) {
        static_cast<DragSourceItem*>(item)->setDrag(o->drag);
    }
}

void Reconciler::bindShortcut(RNode& n)
{
    const auto& k = std::get<mod::KeyboardShortcut>(*n.modifier());
    QQuickWindow* window = owner_->window();
    if (!window)
        return;
    QStringList parts;
    if (k.modifiers & KeyCtrl)
        parts << QStringLiteral("Ctrl");
    if (k.modifiers & KeyMeta)
        parts << QStringLiteral("Meta");
    if (k.modifiers & KeyAlt)
        parts << QStringLiteral("Alt");
    if (k.modifiers & KeyShift)
        parts << QStringLiteral("Shift");
    parts << k.key;
    const QKeySequence seq = QKeySequence::fromString(parts.join(QLatin1Char('+')), QKeySequence::PortableText);
    if (!n.shortcut) {
        RNode* self = &n;
        n.shortcut = std::make_unique<KeyShortcut>(window, [self] {
            // The shortcut presses the first button it wraps.
            RNode* cur = self;
            while (cur && cur->kind() != Kind::Button)
                cur = cur->children.empty() ? nullptr : cur->children.front().get();
            if (cur)
                if (auto* b = qobject_cast<ButtonItem*>(cur->item))
                    b->trigger();
        });
    }
    if (n.shortcut->key() != seq)
        n.shortcut->setKey(seq);
}

// Draws a button's label through its style for the current pressed, hovered and focused state.
void Reconciler::restyle(RNode& n)
{
    const Button& b = *n.node().as<Button>();
    auto* item = static_cast<ButtonItem*>(n.item);
    const Environment& env = *n.env;
    ButtonConfiguration cfg;
    cfg.label = b.label;
    cfg.role = b.role;
    cfg.enabled = env.enabled;
    cfg.pressed = item->isPressed();
    cfg.hovered = item->isHovered() && env.enabled;
    cfg.focused = item->isFocused();
    const ButtonStyle& style = env.buttonStyle;
    View styled;
    const std::optional<Color> roleColor =
        b.role == ButtonRole::Destructive ? std::optional<Color>(Color::hue(Hue::Red)) : std::nullopt;
    switch (style.kind) {
    case ButtonStyle::Kind::Custom:
        styled = style.body ? style.body(cfg, env) : cfg.label;
        break;
    case ButtonStyle::Kind::Plain:
        styled = cfg.label.opacity(cfg.pressed ? 0.6 : 1);
        if (roleColor)
            styled = styled.foreground(*roleColor);
        break;
    case ButtonStyle::Kind::Link:
        styled = cfg.label.foreground(roleColor ? *roleColor : Color::tint()).opacity(cfg.pressed ? 0.6 : 1);
        break;
    case ButtonStyle::Kind::Automatic: {
        const double fill = cfg.pressed ? 0.22 : cfg.hovered ? 0.16 : 0.1;
        View label = cfg.label.padding(EdgeInsets{3, 10, 3, 10}).frame(Frame{.minHeight = 22});
        if (roleColor)
            label = label.foreground(*roleColor);
        styled = label.background(roundedRectangle(6).fill(Color::primary().opacity(fill)))
                     .overlay(roundedRectangle(6).strokeBorder(Color::separator(), 1))
                     .opacity(cfg.enabled ? 1 : 0.45);
        // The ring is always there, clear without focus, so focus redraws the label in place.
        styled = styled.overlay(
            roundedRectangle(8).strokeBorder(cfg.focused ? Color::tint() : Color::clear(), 2).padding(-2));
        break;
    }
    }
    // What was drawn stays while the styled label and its environment are as they were; one
    // holding a closure, builder or timeline has no fingerprint and is drawn anew every time.
    const std::size_t envPrint = fingerprintOf(env);
    std::size_t look = 0;
    if (const std::size_t drawn = fingerprintOf(styled, env, envPrint))
        look = qHashMulti(drawn, envPrint) | 1;
    const bool kept = look && look == n.styled && !n.children.empty();
    const bool wasUpdating = updating;
    if (!kept) {
        Resolver resolver = host_.resolver();
        Element e = resolver.resolve(styled, n.env, n.identity + QLatin1String("/l"));
        n.styled = look;
        ++labelsDrawn;
        if (const auto c = resolver.fastestCadence(); c && (!labelCadence || *c == Cadence::Second))
            labelCadence = c;
        if (n.children.empty())
            n.children.emplace_back();
        updating = true;
        n.children[0] = reconcile(std::move(n.children[0]), e, &n, n.item);
        updating = wasUpdating;
    }

    // Bindings of focus around this button follow it.
    if (cfg.focused != n.lastFocused) {
        n.lastFocused = cfg.focused;
        for (RNode* a = n.parent; a && a->kind() == Kind::Modified; a = a->parent)
            if (const auto* f = std::get_if<mod::Focused>(a->modifier()); f && f->focused.set) {
                auto set = f->focused.set;
                const bool focused = cfg.focused;
                std::weak_ptr<bool> drawn = a->token;
                QTimer::singleShot(0, context_, [set, focused, drawn] {
                    if (!drawn.expired())
                        set(focused);
                });
            }
    }
    if (!wasUpdating && !kept) {
        host_.restyled(n);
        runAppeared();
    }
}

// ---- what layout asks of the items ---------------------------------------------------------------

QSizeF Reconciler::measureText(LayoutNode& text, Proposal p)
{
    auto* item = static_cast<TextItem*>(static_cast<RNode&>(text).item);
    return item->measure(p.w);
}

double Reconciler::textAscent(LayoutNode& text)
{
    return static_cast<TextItem*>(static_cast<RNode&>(text).item)->ascent();
}

void Reconciler::placed(LayoutNode& node, const QRectF& frame)
{
    RNode& n = static_cast<RNode&>(node);
    QRectF geometry = frame;
    if (const Shape* s = n.node().as<Shape>()) {
        const ShapeFrame drawn = shapeFrame(*s, frame);
        n.item->setProperty("radius", drawn.radius);
        geometry = drawn.rect;
    }
    // Placed again where it was, an item leaves nothing to repaint.
    if (geometry.topLeft() != n.item->position() || geometry.size() != n.item->size())
        ++changes;
    n.item->setPosition(geometry.topLeft());
    n.item->setSize(geometry.size());
    // Of a first-that-fits stack's candidates only the one given room is drawn.
    if (n.parent)
        if (const Stack* stack = n.parent->node().as<Stack>(); stack && stack->kind == Stack::Kind::FirstFit)
            n.item->setVisible(!geometry.isEmpty());
}

void Reconciler::scrollContentSized(LayoutNode& scroll, const QSizeF& size)
{
    RNode& n = static_cast<RNode&>(scroll);
    QQuickItem* item = n.item;
    const bool resized = item->property("contentHeight").toDouble() != size.height();
    item->setProperty("contentWidth", size.width());
    item->setProperty("contentHeight", size.height());
    // Placed already: the viewport's height is known.
    const Scroll* s = n.node().as<Scroll>();
    if (s && s->anchorsAtEnd && resized)
        item->setProperty("contentY", std::max(0.0, size.height() - item->height()));
}

} // namespace ui
} // namespace merrowby
