/*
 * Builds immutable view trees and keeps the state that views own from one pass to the next.
 * Builder functions put a payload in a const node; modifier methods wrap the receiver in a new
 * node or, for shape fills and strokes, change a copy. Body, schedule and environment functions
 * are only stored here, to be run when the tree is resolved. State sits in StateStore under the
 * view's identity, a slash and the state's name. A host brackets each pass with beginPass() and
 * endPass(), BuildScope fetches boxes in between, and setting a state records its key before
 * notifying the host.
 */
#include "core/view/View.h"

#include <algorithm>
#include <utility>

namespace merrowby {

namespace view {

namespace {

// The node is const once made, so views can share it freely: a change to a view always means a new
// node.
View make(Node::Payload payload)
{
    return View(std::make_shared<const Node>(Node{std::move(payload)}));
}

// The order of calls is the order of nesting: v.padding(8).background(c) gives a Background node
// whose content is the Padding node, whose content is v.
View wrap(const View& content, Modifier modifier)
{
    return make(Modified{std::move(modifier), content});
}

// The change is kept in the node and may run again at each resolution, so it must not use up what
// it captured.
View changeEnv(const View& content, std::function<void(Environment&)> change)
{
    return wrap(content, mod::EnvironmentChange{std::move(change)});
}

// Applies `change` to the Shape payload of `v`; other views are returned unchanged.
template <class F>
View withShape(const View& v, F change)
{
    // Only the view's own payload is looked at, not what a modifier wraps.
    // rectangle().padding(4).fill(c) therefore comes back unchanged, as its outer node is
    // Modified; fill and stroke have to come before other modifiers.
    const Shape* s = v.node().as<Shape>();
    if (!s)
        return v;
    // The node may be shared with other views, so the change goes to a copy.
    Shape copy = *s;
    change(copy);
    return make(std::move(copy));
}

const std::shared_ptr<const Node>& emptyNode()
{
    // Default views share this one node, which spares an allocation for each. Being local to the
    // function, it is made on first use and so is ready even for a View built during static
    // initialisation.
    static const std::shared_ptr<const Node> node = std::make_shared<Node>();
    return node;
}

} // namespace

View::View() : node_(emptyNode()) {}

View View::padding(double all) const
{
    return padding(EdgeInsets{all, all, all, all});
}

View View::padding(unsigned edges, double amount) const
{
    // Edges not named in the mask keep the default of EdgeInsets. The tests are independent, so
    // EdgeTop | EdgeLeading sets both of these and leaves the other two alone.
    EdgeInsets in;
    if (edges & EdgeTop)
        in.top = amount;
    if (edges & EdgeLeading)
        in.leading = amount;
    if (edges & EdgeBottom)
        in.bottom = amount;
    if (edges & EdgeTrailing)
        in.trailing = amount;
    return padding(in);
}

View View::padding(EdgeInsets insets) const
{
    return wrap(*this, mod::Padding{insets});
}
View View::frame(const Frame& f) const
{
    return wrap(*this, f);
}

View View::fill(Alignment alignment, bool height) const
{
    // Only the maximum is lifted; with height false, maxHeight stays at the default of Frame.
    Frame f;
    f.maxWidth = infinity;
    if (height)
        f.maxHeight = infinity;
    f.alignment = alignment;
    return frame(f);
}

View View::fixedSize(bool horizontal, bool vertical) const
{
    return wrap(*this, mod::FixedSize{horizontal, vertical});
}
View View::layoutPriority(double p) const
{
    return wrap(*this, mod::LayoutPriority{p});
}
View View::gridCellColumns(int count) const
{
    return wrap(*this, mod::GridCellColumns{count});
}
View View::shrinksToFit(double least) const
{
    return wrap(*this, mod::ShrinksToFit{least});
}

View View::background(const View& content, Alignment a) const
{
    return wrap(*this, mod::Background{content, a});
}
View View::background(const Color& color) const
{
    // This is the colour overload of fill(), which works because rectangle() is still a bare Shape
    // here.
    return background(rectangle().fill(color));
}
View View::overlay(const View& content, Alignment a) const
{
    return wrap(*this, mod::Overlay{content, a});
}
View View::opacity(double value) const
{
    return wrap(*this, mod::Opacity{value});
}
View View::clipShape(const ShapeGeometry& shape) const
{
    return wrap(*this, mod::Clip{shape});
}
View View::shadow(const Color& color, double radius, double x, double y) const
{
    return wrap(*this, mod::Shadow{color, radius, x, y});
}
View View::hidden() const
{
    return wrap(*this, mod::Hidden{});
}

View View::fill(const Color& color) const
{
    return withShape(*this, [&](Shape& s) { s.fill = color; });
}
View View::stroke(const Color& color, double width) const
{
    // stroke() and strokeBorder() write the same field and differ only in the last flag, so the
    // later call of the two replaces the earlier one.
    return withShape(*this, [&](Shape& s) { s.stroke = StrokeStyle{color, width, false}; });
}
View View::strokeBorder(const Color& color, double width) const
{
    return withShape(*this, [&](Shape& s) { s.stroke = StrokeStyle{color, width, true}; });
}

View View::foreground(const Color& color) const
{
    return changeEnv(*this, [color](Environment& e) { e.foreground = color; });
}
View View::tint(const std::optional<Color>& color) const
{
    // Without a colour no node is added, and a tint inherited from further out stays in force.
    if (!color)
        return *this;
    return changeEnv(*this, [c = *color](Environment& e) { e.tint = c; });
}
View View::font(const Font& f) const
{
    return changeEnv(*this, [f](Environment& e) {
        e.font = f;
        // Drops a weight inherited from an outer view. As the environment flows down,
        // v.font(f).fontWeight(w) applies the weight first and then loses it here, while
        // v.fontWeight(w).font(f) keeps it.
        e.fontWeight.reset();
    });
}
View View::fontWeight(int w) const
{
    return changeEnv(*this, [w](Environment& e) { e.fontWeight = w; });
}
View View::monospacedDigit(bool on) const
{
    return changeEnv(*this, [on](Environment& e) { e.monospacedDigits = on; });
}
View View::tracking(double points) const
{
    return changeEnv(*this, [points](Environment& e) { e.tracking = points; });
}
View View::lineLimit(std::optional<int> lines) const
{
    // Unlike tint(), an empty value is written too: it replaces the limit inherited from outside.
    return changeEnv(*this, [lines](Environment& e) { e.lineLimit = lines; });
}
View View::minimumScaleFactor(double factor) const
{
    return changeEnv(*this, [factor](Environment& e) { e.minimumScaleFactor = factor; });
}
View View::truncationMode(TruncationMode mode) const
{
    return changeEnv(*this, [mode](Environment& e) { e.truncationMode = mode; });
}
View View::multilineTextAlignment(TextAlignment a) const
{
    return changeEnv(*this, [a](Environment& e) { e.multilineTextAlignment = a; });
}
View View::textSelection(bool on) const
{
    return changeEnv(*this, [on](Environment& e) { e.textSelectable = on; });
}
View View::colorScheme(ColorScheme scheme) const
{
    return changeEnv(*this, [scheme](Environment& e) { e.colorScheme = scheme; });
}
View View::controlSize(ControlSize size) const
{
    return changeEnv(*this, [size](Environment& e) { e.controlSize = size; });
}
View View::disabled(bool off) const
{
    // Passing false adds nothing, so it cannot enable a view again inside a disabled one; enabled
    // is only ever cleared here.
    if (!off)
        return *this;
    return changeEnv(*this, [](Environment& e) { e.enabled = false; });
}
View View::buttonStyle(const ButtonStyle& style) const
{
    return changeEnv(*this, [style](Environment& e) { e.buttonStyle = style; });
}
View View::environment(const QString& key, std::any value) const
{
    // The value is moved into the closure once but copied into the environment on each run, so
    // that a later resolution still finds it.
    return changeEnv(*this, [key, value = std::move(value)](Environment& e) { e.custom.insert(key, value); });
}
View View::transformEnvironment(std::function<void(Environment&)> change) const
{
    return changeEnv(*this, std::move(change));
}

View View::help(const QString& tooltip) const
{
    return wrap(*this, mod::Help{tooltip});
}
View View::keyboardShortcut(const QString& key, unsigned modifiers) const
{
    return wrap(*this, mod::KeyboardShortcut{key, modifiers});
}
View View::confirmationDialog(const QString& title, const Binding<bool>& isPresented,
                              std::vector<DialogAction> actions) const
{
    return wrap(*this, mod::ConfirmationDialog{title, isPresented, std::move(actions)});
}
View View::popover(const Binding<bool>& isPresented, const View& content, Edge arrowEdge) const
{
    return wrap(*this, mod::Popover{isPresented, content, arrowEdge});
}
View View::contextMenu(std::vector<MenuItem> items) const
{
    return wrap(*this, mod::ContextMenu{std::move(items)});
}
View View::menu(const Binding<bool>& isPresented, std::vector<MenuItem> items, Edge edge) const
{
    return wrap(*this, mod::Menu{isPresented, std::move(items), edge});
}
View View::onHover(std::function<void(bool)> action) const
{
    return wrap(*this, mod::OnHover{std::move(action)});
}
View View::onAppear(std::function<void()> action) const
{
    return wrap(*this, mod::OnAppear{std::move(action)});
}
View View::onDisappear(std::function<void()> action) const
{
    return wrap(*this, mod::OnDisappear{std::move(action)});
}
View View::focused(const Binding<bool>& focused) const
{
    return wrap(*this, mod::Focused{focused});
}
View View::allowsHitTesting(bool enabled) const
{
    return wrap(*this, mod::HitTesting{enabled});
}
View View::takesPointer() const
{
    return wrap(*this, mod::TakesPointer{});
}

View View::onKeyPress(std::function<bool(const QString& key, unsigned modifiers)> handler) const
{
    return wrap(*this, mod::KeyPress{std::move(handler)});
}
View View::accessibilityLabel(const QString& label) const
{
    return wrap(*this, mod::AccessibilityLabel{label});
}
View View::accessibilityHidden(bool hidden) const
{
    return wrap(*this, mod::AccessibilityHidden{hidden});
}
View View::accessibilityValue(const QString& value) const
{
    return wrap(*this, mod::AccessibilityValue{value});
}
View View::accessibilityHint(const QString& hint) const
{
    return wrap(*this, mod::AccessibilityHint{hint});
}

View View::onDropURLs(bool accepts, std::function<void(bool over)> targeted,
                      std::function<bool(const QList<QUrl>& urls)> drop) const
{
    return wrap(*this, mod::DropURLs{accepts, std::move(targeted), std::move(drop)});
}
View View::onDragOut(DragOut drag) const
{
    return wrap(*this, mod::DragOut{std::move(drag)});
}
// As a child's id takes the place of its index in the identity path, it also prefixes the keys of
// its state. A view given another id starts with new state, and the old state goes at the next
// endPass() that has not met it.
View View::id(const QString& identity) const
{
    return wrap(*this, mod::Identity{identity});
}

// ---- state ----------------------------------------------------------------------------------

StateStore::StateStore() : onChange_(std::make_shared<std::function<void()>>()) {}

// Assigned through the shared pointer, not by replacing it: boxes already handed out hold weak
// references to this very function object and so call the new handler.
void StateStore::setOnChange(std::function<void()> onChange)
{
    *onChange_ = std::move(onChange);
}

void StateStore::beginPass()
{
    // Entries stamped with an older number now count as not met until box() or endPass() stamps
    // them again.
    ++pass_;
    // Empties the list but keeps the list object, which the boxes refer to weakly; a new object
    // would cut them off. State set while the pass runs goes into the emptied list and is seen by
    // touched() only in the next pass.
    passTouched_ = std::exchange(*touched_, {});
    kept_.clear();
}

namespace {

// Whether a state key (a view's identity, "/", the state's name) belongs to the view of
// `identity` or one under it.
bool keyUnder(const QString& key, const QString& identity)
{
    // The slash check keeps siblings apart: for identity "r/1", the key "r/1/open" matches, but
    // "r/12/open" has '2' at index 3 and does not. A key equal to the identity does not match
    // either.
    return key.size() > identity.size() && key.startsWith(identity) && key.at(identity.size()) == u'/';
}

} // namespace

void StateStore::keepUnder(const QString& identity)
{
    // Only noted here; endPass() applies it to the entries. The note lasts until the next
    // beginPass().
    kept_.append(identity);
}

bool StateStore::touched(const QString& identity) const
{
    // With the key "r/2/open" set, "r" and "r/2" match because the key lies under them, and
    // "r/2/0" matches because its owner "r/2" is above it; "r/3" does not match.
    for (const QString& key : passTouched_) {
        if (keyUnder(key, identity))
            return true;
        // The view that owns the state: the key without its name.
        const qsizetype cut = key.lastIndexOf(u'/');
        // The cut is at the last slash, so finding the owner relies on state names that contain no
        // slash themselves.
        if (cut > 0 && (identity == QStringView(key).left(cut) || keyUnder(identity, key.left(cut))))
            return true;
    }
    return false;
}

void StateStore::endPass()
{
    // Has to run after the whole tree was walked, since state of views not reached yet would be
    // dropped. Entries under a kept identity are stamped first, so that the check below spares
    // them.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->pass != pass_ && std::any_of(kept_.cbegin(), kept_.cend(), [&](const QString& identity) {
                return keyUnder(it.key(), identity);
            }))
            it->pass = pass_;
        if (it->pass != pass_) {
            it->box->changed = nullptr; // a handler still holding it must not redraw
            // erase() already returns the next entry, so the iterator advances only in the other
            // branch.
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

// `created` must not be null. When it comes back true the box is empty, and the caller has to
// store a value before State::get() is used, because that dereferences the cast without a check.
std::shared_ptr<detail::StateBox> StateStore::box(const QString& key, bool* created)
{
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        // Marks the state as met, without which endPass() would drop it.
        it->pass = pass_;
        *created = false;
        return it->box;
    }
    auto b = std::make_shared<detail::StateBox>();
    // Weak references let a handler hold its box longer than the store lives: setting the state
    // then still stores the value, but records and notifies nothing.
    std::weak_ptr<std::function<void()>> notify = onChange_;
    std::weak_ptr<QStringList> touched = touched_;
    // The key is recorded before the host is told, so that a handler starting a pass at once finds
    // it in touched().
    b->changed = [notify, touched, key] {
        if (auto list = touched.lock())
            list->append(key);
        // The second test covers a store whose handler was never set; calling an empty
        // std::function would throw.
        if (auto n = notify.lock(); n && *n)
            (*n)();
    };
    entries_.insert(key, Entry{b, pass_});
    *created = true;
    return b;
}

std::shared_ptr<detail::StateBox> StateStore::replace(const QString& key)
{
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        // Old holders keep a working box, but setting it no longer marks the key or redraws. The
        // entry must be erased before box() is called, which would otherwise return the old box.
        it->box->changed = nullptr;
        entries_.erase(it);
    }
    bool created = false;
    return box(key, &created);
}

int StateStore::size() const
{
    return int(entries_.size());
}

std::shared_ptr<detail::StateBox> BuildScope::box(const QString& name, bool* created)
{
    // Without a store each call gives a new, unconnected box: nothing is remembered, and set()
    // changes the value without asking for a redraw.
    if (!store_) {
        *created = true;
        return std::make_shared<detail::StateBox>();
    }
    QString key;
    // One allocation for the whole key: "r/2" and "open" give "r/2/open". keyUnder() and touched()
    // depend on this form, and freshBox() has to build the same one.
    key.reserve(identity_.size() + 1 + name.size());
    key += identity_;
    key += QLatin1Char('/');
    key += name;
    return store_->box(key, created);
}

std::shared_ptr<detail::StateBox> BuildScope::freshBox(const QString& name)
{
    if (!store_)
        return std::make_shared<detail::StateBox>();
    return store_->replace(identity_ + QLatin1Char('/') + name);
}

// ---- builders -------------------------------------------------------------------------------

bool Text::drawsAs(const Text& o) const
{
    // A field added to Text that changes how it draws has to be compared here as well, or two
    // different texts would count as the same.
    return runs == o.runs && font == o.font && weight == o.weight && color == o.color
           && monospacedDigits == o.monospacedDigits && tracking == o.tracking;
}

QString Text::plain() const
{
    QString out;
    // Symbol runs are left out without a placeholder: the runs "a", a symbol and "b" give "ab".
    for (const TextRun& r : runs)
        if (r.symbol.isEmpty())
            out += r.text;
    return out;
}

View empty()
{
    return View();
}

View vstack(std::vector<View> children)
{
    return vstack(HAlign::Center, std::nullopt, std::move(children));
}
View vstack(HAlign alignment, std::optional<double> spacing, std::vector<View> children)
{
    // Only the horizontal alignment is the caller's; the vertical part is a fixed filler, and
    // hstack() does the reverse.
    return make(Stack{Stack::Kind::Vertical, Alignment{alignment, VAlign::Center}, spacing, std::move(children)});
}
View hstack(std::vector<View> children)
{
    return hstack(VAlign::Center, std::nullopt, std::move(children));
}
View hstack(VAlign alignment, std::optional<double> spacing, std::vector<View> children)
{
    return make(Stack{Stack::Kind::Horizontal, Alignment{HAlign::Center, alignment}, spacing, std::move(children)});
}
View zstack(std::vector<View> children)
{
    return zstack(Alignment::center, std::move(children));
}
View zstack(Alignment alignment, std::vector<View> children)
{
    return make(Stack{Stack::Kind::Overlay, alignment, std::nullopt, std::move(children)});
}
View spacer(std::optional<double> minLength)
{
    return make(Spacer{minLength});
}
View divider()
{
    return make(Divider{});
}
View grid(std::vector<GridRow> rows, Alignment alignment, std::optional<double> hs, std::optional<double> vs,
          GridNarrowing narrowing)
{
    return make(Grid{std::move(rows), alignment, hs, vs, narrowing});
}

View text(const QString& plain)
{
    Text t;
    t.runs.push_back(run(plain));
    return make(std::move(t));
}
View text(Text t)
{
    return make(std::move(t));
}
View richText(std::vector<TextRun> runs)
{
    Text t;
    t.runs = std::move(runs);
    return make(std::move(t));
}
TextRun run(const QString& s)
{
    TextRun r;
    r.text = s;
    return r;
}
TextRun symbolRun(const QString& name, std::optional<Color> color)
{
    TextRun r;
    // A non-empty symbol name is what sets this apart from a text run in Text::plain(), so the
    // text is left empty.
    r.symbol = name;
    r.color = std::move(color);
    return r;
}

View symbol(const QString& name)
{
    return make(Symbol{name, std::nullopt});
}
View image(Image img)
{
    return make(std::move(img));
}

View shape(Shape s)
{
    return make(std::move(s));
}
View rectangle()
{
    // The shape starts with neither fill nor stroke; fill() and stroke() set them on copies.
    return shape(Shape{ShapeGeometry::rectangle(), std::nullopt, std::nullopt});
}
View roundedRectangle(double radius, bool continuous)
{
    return shape(Shape{ShapeGeometry::rounded(radius, continuous), std::nullopt, std::nullopt});
}
View capsule()
{
    return shape(Shape{ShapeGeometry::capsule(), std::nullopt, std::nullopt});
}
View circle()
{
    return shape(Shape{ShapeGeometry::circle(), std::nullopt, std::nullopt});
}

View button(const View& label, std::function<void()> action, ButtonRole role)
{
    return make(Button{label, std::move(action), role});
}
View button(const QString& title, std::function<void()> action, ButtonRole role)
{
    return button(text(title), std::move(action), role);
}

View scroll(const View& content, bool vertical, bool horizontal, bool showsIndicators)
{
    return make(Scroll{content, vertical, horizontal, showsIndicators});
}

View spinner(double size, bool turning)
{
    return make(Spinner{size, turning});
}

View notBuilt(const QString& kind)
{
    return make(NotBuilt{kind});
}

View build(std::function<View(BuildScope&)> body)
{
    return make(Builder{std::move(body)});
}
View timeline(Cadence cadence, std::function<View(const QDateTime&)> body)
{
    return make(Timeline{cadence, std::move(body), {}});
}
View timeline(std::function<ScheduleStep(const QDateTime&)> schedule, std::function<View(const QDateTime&)> body)
{
    // Both timeline forms share one payload: the cadence form leaves the schedule empty, while
    // this one puts Cadence::Second beside its schedule.
    return make(Timeline{Cadence::Second, std::move(body), std::move(schedule)});
}
View drawing(Drawing drawing)
{
    return make(std::move(drawing));
}
View firstFit(std::vector<View> candidates)
{
    return make(Stack{Stack::Kind::FirstFit, Alignment::topLeading, 0, std::move(candidates)});
}
View flow(double spacing, std::vector<View> children)
{
    return make(Stack{Stack::Kind::Flow, Alignment::topLeading, spacing, std::move(children)});
}
View placed(Placement placement, std::vector<View> children)
{
    // The placement is held through a shared const pointer, so copies of the stack share it
    // instead of copying it.
    return make(Stack{Stack::Kind::Placed, Alignment::topLeading, 0, std::move(children),
                      std::make_shared<const Placement>(std::move(placement))});
}
View textInput(TextInput input)
{
    return make(std::move(input));
}
View slider(Slider slider)
{
    return make(std::move(slider));
}
View map(Map map)
{
    return make(std::move(map));
}
View player(Player player)
{
    return make(std::move(player));
}
View camera(Camera camera)
{
    return make(std::move(camera));
}
View beam(Beam beam)
{
    return make(beam);
}
View canvas(Canvas canvas)
{
    return make(std::move(canvas));
}

} // namespace view
} // namespace merrowby
