/*
 * Turns one JSON part of a card into a view and keeps that view for as long as nothing it was
 * drawn from changes. body() only wraps the part; when the view is built, keptOrDrawn compares it
 * with the DrawnPart in the build state and either hands back the old view or runs drawn() with a
 * scope that notes its reads. drawn() sorts out parts that do not show, has kindView choose the
 * view of the first kind and adds frame, drag source and context menu. A context field that
 * affects drawing must also be compared in DrawnPart::holds, or its changes stay invisible.
 */
#include "core/cards/PartView.h"

#include "core/cards/ActionItem_p.h"
#include "core/cards/AvatarPart_p.h"
#include "core/cards/BadgePart_p.h"
#include "core/cards/ButtonPart_p.h"
#include "core/cards/CalendarPart_p.h"
#include "core/cards/CanvasPart_p.h"
#include "core/cards/CardEnvironment.h"
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/CellPart_p.h"
#include "core/cards/ChartPart_p.h"
#include "core/cards/ChecklistPart_p.h"
#include "core/cards/CodePart_p.h"
#include "core/cards/ColumnPart_p.h"
#include "core/cards/Design.h"
#include "core/cards/DropPart_p.h"
#include "core/cards/FieldPart_p.h"
#include "core/cards/GalleryPart_p.h"
#include "core/cards/GaugePart_p.h"
#include "core/cards/GridPart_p.h"
#include "core/cards/HeatmapPart_p.h"
#include "core/cards/IconPart_p.h"
#include "core/cards/ImagePart_p.h"
#include "core/cards/InsetGroup_p.h"
#include "core/cards/ListPart_p.h"
#include "core/cards/MapPart_p.h"
#include "core/cards/MarkdownPart_p.h"
#include "core/cards/MenuPart_p.h"
#include "core/cards/MessagePart_p.h"
#include "core/cards/PlayerPart_p.h"
#include "core/cards/PosterLook.h"
#include "core/cards/ProgressPart_p.h"
#include "core/cards/QRPart_p.h"
#include "core/cards/RowActions_p.h"
#include "core/cards/RowKeys_p.h"
#include "core/cards/RowPart_p.h"
#include "core/cards/SectionPart_p.h"
#include "core/cards/StatPart_p.h"
#include "core/cards/StepsPart_p.h"
#include "core/cards/TablePart_p.h"
#include "core/cards/TabsPart_p.h"
#include "core/cards/TextPart_p.h"
#include "core/cards/TilePart_p.h"
#include "core/cards/TimerPart_p.h"
#include "core/cards/TreePart_p.h"
#include "core/cards/WidgetParts_p.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/PartKinds.h"
#include "core/expr/Bindings.h"
#include "core/platform/Availability.h"
#include "core/platform/Platforms.h"
#include "core/surfaces/Dragging.h"
#include "core/text/Unicode.h"
#include "core/view/View.h"

#include <QHash>
#include <QUrl>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

namespace {

using view::View;

// A part without "when" shows. A text is evaluated in the card's scope and the result judged; any
// other value, such as a plain false, is judged as written.
bool passesWhen(const JSONObject& part, const Scope& scope)
{
    const JSONValue* when = part.find(QStringLiteral("when"));
    if (!when)
        return true;
    if (const std::optional<QString> text = when->stringValue())
        return Bindings::evaluate(*text, scope).isTruthy();
    return when->isTruthy();
}

std::vector<ActionItem> contextMenuItems(const JSONObject& part, const CardContext& context)
{
    return RowActions::read(part.find(QStringLiteral("context_menu")), {}, context, 0);
}

// The messages of the menu's actions, each name once in ascending order; none inside a list
// row, whose list shows them itself.
QStringList contextMenuMessages(const std::vector<ActionItem>& items, const CardContext& context)
{
    if (context.scope.root(QStringLiteral("item")))
        return {};
    QStringList names;
    for (const ActionItem& item : items)
        names.append(item.action);
    return context.errorLines(names);
}

View withContextMenu(const View& content, const std::vector<ActionItem>& items, const CardContext& context)
{
    // Without a menu the content is returned bare, so a part that has none gets no extra stack
    // around it.
    if (items.empty())
        return content;
    std::vector<view::MenuItem> menu = RowActions::buttons(items, context);
    // Always in a stack, so the part keeps its place when a message comes or goes.
    std::vector<View> rows{content.contextMenu(std::move(menu))};
    for (const QString& line : contextMenuMessages(items, context)) {
        rows.push_back(view::text(line)
                           .font(Design::fixed(11, view::Weight::regular))
                           .foreground(view::Color::hue(view::Hue::Red))
                           .fixedSize(false, true));
    }
    return view::vstack(view::HAlign::Leading, 4, std::move(rows));
}

// A part with "drag" lays the host's drag source behind itself. The "dragged" notice runs the
// part's on_dragged action with the value as drawn: the list row's item, else what is dragged.
View withDragOut(const View& content, const JSONObject& part, const CardContext& context)
{
    const JSONValue* drag = part.find(QStringLiteral("drag"));
    if (!drag || !context.dragSource)
        return content;
    const std::optional<DragPayload> payload = Dragging::payload(*drag, context.scope);
    if (!payload)
        return content;
    // Taken while drawing and copied into the notice, so the action reports the row the user saw
    // even if the list has changed by the time the drag ends.
    const JSONValue* item = context.scope.root(QStringLiteral("item"));
    const JSONValue dragged = item ? *item : payload->value();
    // Starts as a function that does nothing rather than an empty one, since calling an empty
    // std::function throws. The action name is used as written, without evaluation.
    std::function<void()> notice = [] {};
    if (const std::optional<QString> action = part.value(QStringLiteral("on_dragged")).stringValue();
        action && context.onAction)
        notice = [onAction = context.onAction, name = *action, dragged] {
            onAction(name, JSONObject{{QStringLiteral("item"), dragged}});
        };
    // Laid behind the content, so the source takes the content's size and the content stays in
    // front of it.
    return content.background(context.dragSource(*payload, std::move(notice)));
}

View widgetPlaceholder(const QString& text, const QString& symbol)
{
    return view::hstack({view::symbol(symbol), view::text(text)})
        .font(view::Font::system(view::TextStyle::Caption))
        .foreground(view::Color::secondary());
}

// A solid rule in place of a divider on a poster card.
View posterRule()
{
    view::Frame frame;
    frame.height = 2;
    frame.maxWidth = view::infinity;
    return view::rectangle().fill(view::Color::primary()).frame(frame).accessibilityHidden();
}

View dividerPart()
{
    // The choice between rule and divider waits for the build, because the poster look is looked
    // up in the environment and that is only at hand there.
    return view::build([](view::BuildScope& scope) {
        if (scope.environment().value<PosterLook>(CardEnvironment::poster))
            return posterRule();
        return view::divider().opacity(0.6);
    });
}

View linkPart(const JSONObject& part, const CardContext& context)
{
    const QString label = context.text(part.find(QStringLiteral("link")));
    // The button holds the address as written and evaluates it on the press, in a copy of the
    // context from the drawing. An address that is missing, empty or no text makes the press do
    // nothing.
    View link = view::button(label, [context, url = part.value(QStringLiteral("url"))] {
                    const std::optional<QString> source = url.stringValue();
                    if (!source)
                        return;
                    const std::optional<QString> address = Bindings::evaluate(*source, context.scope).stringValue();
                    if (!address || address->isEmpty())
                        return;
                    // Strict parsing turns a malformed address down, for example one with a stray
                    // percent sign, where the tolerant mode would try to repair it.
                    const QUrl target(*address, QUrl::StrictMode);
                    if (target.isValid() && context.onOpenURL)
                        context.onOpenURL(target);
                }).buttonStyle(view::ButtonStyle::link());
    std::vector<View> children{link};
    // A failure to open is looked up under the fixed key "open", not under a name from the part,
    // and shown in red below the link.
    const auto error = context.errors.constFind(QStringLiteral("open"));
    if (error != context.errors.constEnd())
        children.push_back(view::text(*error)
                               .font(Design::fixed(11, view::Weight::regular))
                               .foreground(view::Color::hue(view::Hue::Red))
                               .fixedSize(false, true));
    return view::vstack(view::HAlign::Leading, 2, std::move(children));
}

using KindBuilder = std::function<View(const JSONObject& part, const CardContext& context)>;

// Fills the part struct by position, so a type used with it must start with the JSON object and
// the context, in that order, and have a body() that gives a View.
template <class Part>
View partView(const JSONObject& part, const CardContext& context)
{
    return Part{part, context}.body();
}

// The view of each family; none for a kind without one in this build.
KindBuilder viewOf(PartFamily family)
{
    // There is no default case, so a compiler that checks enum switches can point out a family
    // added without a line here. A family that returns an empty builder is left out of kindViews()
    // and its parts are drawn as not built.
    switch (family) {
    case PartFamily::None:
        return {};
    case PartFamily::Row:
        return partView<RowPart>;
    case PartFamily::Column:
        return partView<ColumnPart>;
    case PartFamily::Text:
        return partView<TextPart>;
    case PartFamily::Stat:
        return partView<StatPart>;
    case PartFamily::Badge:
        return partView<BadgePart>;
    case PartFamily::Markdown:
        return partView<MarkdownPart>;
    case PartFamily::Code:
        return partView<CodePart>;
    case PartFamily::Progress:
        return partView<ProgressPart>;
    case PartFamily::Button:
        return partView<ButtonPart>;
    case PartFamily::Field:
        return partView<FieldPart>;
    case PartFamily::Cell:
        return partView<CellPart>;
    case PartFamily::List:
        return partView<ListPart>;
    case PartFamily::Menu:
        return partView<MenuPart>;
    case PartFamily::Drop:
        return partView<DropPart>;
    case PartFamily::Link:
        return linkPart;
    case PartFamily::Divider:
        // A divider takes nothing from its part or context, so both arguments are dropped.
        return [](const JSONObject&, const CardContext&) { return dividerPart(); };
    case PartFamily::Spacer:
        return [](const JSONObject&, const CardContext&) { return view::spacer(0); };
    case PartFamily::Grid:
        return partView<GridPart>;
    case PartFamily::Image:
        return partView<ImagePartView>;
    case PartFamily::Steps:
        return partView<StepsPart>;
    case PartFamily::Map:
        return partView<MapPart>;
    case PartFamily::Icon:
        return partView<IconPart>;
    case PartFamily::QR:
        return partView<QRPart>;
    case PartFamily::Section:
        return partView<SectionPart>;
    case PartFamily::Tabs:
        return partView<TabsPart>;
    case PartFamily::Tree:
        return partView<TreePart>;
    case PartFamily::Avatar:
        return partView<AvatarPart>;
    case PartFamily::Message:
        return partView<MessagePart>;
    case PartFamily::Player:
        return partView<PlayerPart>;
    case PartFamily::Table:
        return partView<TablePart>;
    case PartFamily::Chart:
        return partView<ChartPart>;
    case PartFamily::Gallery:
        return partView<GalleryPart>;
    case PartFamily::Checklist:
        return partView<ChecklistPart>;
    case PartFamily::Calendar:
        return partView<CalendarPart>;
    case PartFamily::Gauge:
        return partView<GaugePart>;
    case PartFamily::Timer:
        return partView<TimerPart>;
    case PartFamily::Canvas:
        return partView<CanvasPart>;
    case PartFamily::Heatmap:
        return partView<HeatmapPart>;
    }
    // Reached only by a value that is none of the enumerators; it is treated like a family without
    // a view.
    return {};
}

// The kinds drawn by a view of their own: those whose row names a family with a view.
const QHash<QString, KindBuilder>& kindViews()
{
    // Built from the catalogue on the first call and then shared for the life of the program.
    // Kinds are looked up by name, and several names may lead to the same family and so to the
    // same builder.
    static const QHash<QString, KindBuilder> views = [] {
        QHash<QString, KindBuilder> kinds;
        for (const PartKind& kind : PartKinds::all())
            if (KindBuilder view = viewOf(kind.family))
                kinds.insert(kind.name, std::move(view));
        return kinds;
    }();
    return views;
}

} // namespace

// Answers for the platform alone. A part that passes may still be hidden in drawn() by its "when"
// or by being in a widget.
bool PartView::shows(const JSONValue& part)
{
    return Platforms::shows(part, Platforms::current());
}

namespace {

// Whether two values of the environment's custom keys draw alike. Only the types the cards and
// their windows put there are known; any other value counts as changed.
bool sameCustom(const std::any& a, const std::any& b)
{
    // Once the types are known to be equal, a cast that succeeds on a also succeeds on b, so the
    // results for b below can be dereferenced without a test.
    if (a.type() != b.type())
        return false;
    if (const bool* x = std::any_cast<bool>(&a))
        return *x == *std::any_cast<bool>(&b);
    if (const QString* x = std::any_cast<QString>(&a))
        return *x == *std::any_cast<QString>(&b);
    if (const double* x = std::any_cast<double>(&a))
        return *x == *std::any_cast<double>(&b);
    if (const int* x = std::any_cast<int>(&a))
        return *x == *std::any_cast<int>(&b);
    if (const PosterLook* x = std::any_cast<PosterLook>(&a))
        return *x == *std::any_cast<PosterLook>(&b);
    // Compares the pointers, not the keys behind them: another RowKeys object counts as a change
    // even with equal contents.
    if (const auto* x = std::any_cast<std::shared_ptr<RowKeys>>(&a))
        return *x == *std::any_cast<std::shared_ptr<RowKeys>>(&b);
    // The window's own services: set once by its host, which builds every part anew when it
    // sets another environment.
    return a.type() == typeid(CardEnvironment::CopyText) || a.type() == typeid(CardEnvironment::KeyModifiers)
           || a.type() == typeid(std::function<void()>);
}

bool sameEnvironment(const view::Environment& a, const view::Environment& b)
{
    // Two custom button styles count as different even when they may be alike, so a part under one
    // is drawn anew unless it sees the very same environment object. A field added to the
    // environment needs a comparison here, or parts keep drawing with its old value.
    if (a.colorScheme != b.colorScheme || a.tint != b.tint || !(a.font == b.font) || a.fontWeight != b.fontWeight
        || !(a.foreground == b.foreground) || a.monospacedDigits != b.monospacedDigits || a.tracking != b.tracking
        || a.lineLimit != b.lineLimit || a.minimumScaleFactor != b.minimumScaleFactor
        || a.truncationMode != b.truncationMode || a.multilineTextAlignment != b.multilineTextAlignment
        || a.textSelectable != b.textSelectable || a.controlSize != b.controlSize || a.enabled != b.enabled
        || a.appearsActive != b.appearsActive || a.buttonStyle.kind != b.buttonStyle.kind
        || a.buttonStyle.kind == view::ButtonStyle::Kind::Custom || a.custom.size() != b.custom.size())
        return false;
    // The sizes were found equal above, so finding each key of a in b also shows that b has no
    // further key.
    for (auto it = a.custom.cbegin(); it != a.custom.cend(); ++it) {
        const auto other = b.custom.constFind(it.key());
        if (other == b.custom.cend() || !sameCustom(it.value(), other.value()))
            return false;
    }
    return true;
}

// Whether the environment a part was drawn in draws as `now`. The parts of one container share
// their environments, in one pass and the pass before, so the answer for the last pair asked about
// is kept while both are alive: the environments are never changed once shared.
bool sameEnvironment(const std::shared_ptr<const view::Environment>& before, const view::BuildScope& scope)
{
    const view::Environment& now = scope.environment();
    // The same object needs no comparison of its fields, nor a place in the remembered answer.
    if (before.get() == &now)
        return true;
    const std::shared_ptr<const view::Environment>& shared = scope.sharedEnvironment();
    struct Asked {
        std::weak_ptr<const view::Environment> before, now;
        bool same = false;
    };
    // One pair per thread is enough, as the parts of a container ask about the same two
    // environments one after another. Being local to the thread, it needs no lock.
    thread_local Asked last;
    const auto owns = [](const std::weak_ptr<const view::Environment>& held,
                         const std::shared_ptr<const view::Environment>& env) {
        // Compares owners instead of addresses. The weak pointers keep no environment alive, so
        // its address may be used again by a new one; the expired test and the owner comparison
        // keep that from matching an old answer.
        return !held.expired() && !held.owner_before(env) && !env.owner_before(held);
    };
    if (shared && owns(last.before, before) && owns(last.now, shared))
        return last.same;
    // Reads through the old pointer without a test; keptOrDrawn stores an environment with every
    // drawing, and holds() returns early when there has been none.
    const bool same = sameEnvironment(*before, now);
    // An environment that is not shared has no owner to remember it by, so its answer is worked
    // out each time.
    if (shared)
        last = {before, shared, same};
    return same;
}

// Whether a part drawn at `before`'s moment shows the same at `now`'s.
bool sameMoment(const CardContext& before, const CardContext& now)
{
    // Looks only at the new context's tick, as holds() has already compared the two.
    switch (now.tick) {
    case LiveNow::None:
        return true;
    case LiveNow::Minute:
        // Whole minutes since the epoch: 10:15:05 and 10:15:58 give the same number and keep the
        // drawing, 10:16:00 gives the next one. The exact time in between is not compared.
        return before.scope.now.toSecsSinceEpoch() / 60 == now.scope.now.toSecsSinceEpoch() / 60;
    case LiveNow::Second:
        return before.scope.now == now.scope.now;
    }
    return false;
}

// What a part was last drawn from, and what it drew. The callbacks of the context are the
// host's, which builds every part anew when they change (ViewHost::redrawAll); only their
// presence is compared.
struct DrawnPart {
    JSONValue part;
    std::optional<CardContext> context; // none until drawn
    // Held by a shared pointer so that the environment stays alive between passes, which the
    // remembered answer in sameEnvironment relies on.
    std::shared_ptr<const view::Environment> env;
    // What the bindings read during the drawing. It is null until the first one and replaced as a
    // whole by each new one.
    std::shared_ptr<ScopeReads> reads;
    View view;

    bool holds(const PartView& now, const view::BuildScope& scope) const
    {
        // The context is set together with env and reads, so this test also covers their use at
        // the end of the comparison.
        if (!context)
            return false;
        const CardContext& a = *context;
        const CardContext& b = now.context;
        const auto present = [](const auto& f, const auto& g) { return bool(f) == bool(g); };
        // The chain stops at the first difference. Plain fields come first; the scope,
        // environment, JSON and noted reads, which take more work, come last.
        return a.width == b.width && a.accent == b.accent && a.compact == b.compact && a.poster == b.poster
               && a.fillsHeight == b.fillsHeight && a.fillsTall == b.fillsTall
               && a.widestLeadingNumber == b.widestLeadingNumber && a.isListRow == b.isListRow
               && a.isRowAction == b.isRowAction && a.fillsCell == b.fillsCell && a.avatarRing == b.avatarRing
               && a.insetGroupList == b.insetGroupList && a.viewStateKey == b.viewStateKey
               && a.detectsLinks == b.detectsLinks && a.appFolder == b.appFolder && a.receivedFolder == b.receivedFolder
               && a.drawingsFolder == b.drawingsFolder && a.keptFolder == b.keptFolder && a.errors == b.errors
               && a.unavailable == b.unavailable && a.errorsShownByRow == b.errorsShownByRow
               && a.showsToast == b.showsToast && a.reservedKeys == b.reservedKeys && a.showsToolbar == b.showsToolbar
               && a.inWidget == b.inWidget && a.toolbarTrailingInset == b.toolbarTrailingInset && a.tick == b.tick
               && present(a.canRead, b.canRead) && present(a.remoteImage, b.remoteImage)
               && present(a.mapTile, b.mapTile) && present(a.onAction, b.onAction) && present(a.onChange, b.onChange)
               && present(a.cameraPreview, b.cameraPreview) && present(a.dragSource, b.dragSource)
               && present(a.pickFiles, b.pickFiles) && present(a.onFiles, b.onFiles) && present(a.onSubmit, b.onSubmit)
               && present(a.widgetButton, b.widgetButton) && present(a.onOpenURL, b.onOpenURL)
               && present(a.onWrite, b.onWrite) && sameMoment(a, b) && a.scope.sameUnnoted(b.scope)
               && sameEnvironment(env, scope) && part == now.part && reads->unchangedIn(b.scope);
    }
};

// The part drawn, or kept as it was drawn last while what it reads and draws from is unchanged:
// its bindings are not evaluated again and the renderer leaves its items as they are.
View keptOrDrawn(const PartView& self, view::BuildScope& scope)
{
    // The state holds a pointer to the record, so a new drawing fills the record in place and
    // never sets the state itself.
    const view::State<std::shared_ptr<DrawnPart>> state = scope.stateWith<std::shared_ptr<DrawnPart>>(
        QStringLiteral("drawn"), [] { return std::make_shared<DrawnPart>(); });
    DrawnPart& last = *state.get();
    const std::shared_ptr<ScopeReads>& around = self.context.scope.reads();
    if (scope.mayKeep() && last.holds(self, scope)) {
        // What it reads from now on counts in the drawing around it, from this moment's roots.
        last.reads->setOuter(around);
        last.reads->confirmIn(self.context.scope);
        scope.keepLast();
        return last.view;
    }
    // A fresh record for each drawing, because the next one may read other things: a part whose
    // "when" has turned false stops before the rest of its bindings.
    auto reads = std::make_shared<ScopeReads>();
    reads->setOuter(around);
    // A copy, since self is const and shared by the copies of the build function. Only the copy's
    // scope notes into the new record, and a part drawn with this context finds that record as the
    // one around it.
    PartView recording = self;
    recording.context.scope.recordReads(reads);
    View drawn = recording.drawn();
    reads->settle({});
    // What it was drawn from, kept with the scope that noted its reads: the comparisons above
    // never look at which reads a scope notes into.
    last.part = std::move(recording.part);
    last.context = std::move(recording.context);
    // Without a shared environment a copy is made, so the next comparison has one to look at that
    // outlives this build.
    last.env = scope.sharedEnvironment() ? scope.sharedEnvironment()
                                         : std::make_shared<const view::Environment>(scope.environment());
    last.reads = std::move(reads);
    last.view = drawn;
    return drawn;
}

} // namespace

// Copies the part and passes the copy to the overload below, so a named PartView can still be used
// afterwards.
View PartView::body() const&
{
    return PartView(*this).body();
}

// Moves the part into a shared constant object, so copies of the build function share one instead
// of copying JSON and context. Nothing is drawn yet: the kept state and the environment exist only
// once the build calls back.
View PartView::body() &&
{
    return view::build([self = std::make_shared<const PartView>(std::move(*this))](view::BuildScope& scope) {
        return keptOrDrawn(*self, scope);
    });
}

View PartView::drawn() const
{
    // The tests from here on each give an empty view: a value that is no object, no known kind,
    // another platform, a kind that widgets leave out, or a "when" that fails. "when" comes last,
    // so its expression runs only for parts that could otherwise show.
    const JSONObject* object = part.objectValue();
    if (!object)
        return view::empty();
    const QStringList kinds = Catalogue::kinds(*object);
    if (kinds.isEmpty())
        return view::empty();
    // An object may name several kinds; the first in the order of Catalogue::kinds decides and the
    // rest are ignored here.
    const QString& kind = kinds.front();
    if (!shows(part))
        return view::empty();
    if (context.inWidget && !WidgetParts::shows(kind))
        return view::empty();
    if (!passesWhen(*object, context.scope))
        return view::empty();

    const View content = kindView(kind, *object);
    // Taken as written, without evaluation, so an expression in "grow" has no effect.
    const bool grow = object->value(QStringLiteral("grow")).boolValue() == true;
    // A widget returns early with just the frame: no drag source and no context menu. The frame is
    // set even without "grow", then only for its leading alignment.
    if (context.inWidget) {
        view::Frame frame;
        if (grow)
            frame.maxWidth = view::infinity;
        frame.alignment = view::Alignment::leading;
        return content.frame(frame);
    }
    View drawn = content;
    // Applied before the drag source, so the source lies behind the full grown width and not just
    // behind the content.
    if (grow) {
        view::Frame frame;
        frame.maxWidth = view::infinity;
        frame.alignment = view::Alignment::leading;
        drawn = drawn.frame(frame);
    }
    // The menu goes outermost. Its error lines therefore sit below the part, outside the area that
    // can be dragged.
    return withContextMenu(withDragOut(drawn, *object, context), contextMenuItems(*object, context), context);
}

View PartView::kindView(const QString& kind, const JSONObject& object) const
{
    // The widget texts come before the lookup, so the real map and player views are never created
    // in a widget.
    if (context.inWidget && kind == QLatin1String("map"))
        return widgetPlaceholder(QStringLiteral("Open the card to see the map"), QStringLiteral("map"));
    if (context.inWidget && kind == QLatin1String("player"))
        return widgetPlaceholder(QStringLiteral("Open the card to play this"), QStringLiteral("play.rectangle"));
    // Only "inset" and "tile" take a column away from its usual view; another style, or none, goes
    // on to the table. The style is compared as written.
    if (kind == QLatin1String("column")) {
        const std::optional<QString> style = object.value(QStringLiteral("style")).stringValue();
        if (style == QStringLiteral("inset"))
            return InsetGroup{object, context}.body();
        if (style == QStringLiteral("tile"))
            return TilePart{object, context}.body();
    }
    const QHash<QString, KindBuilder>& views = kindViews();
    const auto found = views.constFind(kind);
    // Both must hold: the kind is one that Availability lets draw, and the table has a builder for
    // it. Otherwise the part shows as not built under its kind, rather than vanishing like a
    // hidden one.
    if (Availability::drawsPart(kind) && found != views.constEnd())
        return (*found)(object, context);
    return view::notBuilt(kind);
}
} // namespace merrowby
