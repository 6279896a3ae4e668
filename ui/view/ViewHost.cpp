#include "ui/view/ViewHost.h"

#include "ui/view/Clipboard_p.h"
#include "ui/view/Fonts.h"
#include "ui/view/Layout_p.h"
#include "ui/view/Offscreen.h"
#include "ui/view/Overlays_p.h"
#include "ui/view/Reconciler_p.h"
#include "ui/view/RenderTree_p.h"

#include <QPointer>
#include <QQuickItem>
#include <QSGSimpleRectNode>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace merrowby {

namespace ui {

using namespace view;

namespace {

QQuickItem* newLayer(QQuickItem* parent)
{
    auto* layer = new QQuickItem(parent);
    layer->setParent(parent);
    return layer;
}

RNode* findId(RNode& node, const QString& id)
{
    if (const Modifier* modifier = node.modifier())
        if (const auto* identity = std::get_if<mod::Identity>(modifier); identity && identity->id == id)
            return &node;
    for (auto& child : node.children)
        if (RNode* found = findId(*child, id))
            return found;
    for (auto& child : node.attachments)
        if (RNode* found = findId(*child, id))
            return found;
    return nullptr;
}

// A pass whose changes reach this many items, and at least an eighth of those drawn, is painted
// whole: the software scene graph tracks the damage of each changed item against all the others,
// which for changes spread over the card costs more than painting every item once.
constexpr quint64 wholeFrameChanges = 48;

// A clear rectangle over everything the host draws, for the software scene graph. Marked
// changed, it is the first damage the renderer meets (it looks at the topmost node first), so
// the damage is the whole area from the start and every item is repainted without tracking its
// own. It takes no input.
class WholeFrame final : public QQuickItem {
public:
    explicit WholeFrame(QQuickItem* parent) : QQuickItem(parent)
    {
        setParent(parent);
        setFlag(ItemHasContents);
        setZ(std::numeric_limits<float>::max()); // above the overlay layer
    }

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override
    {
        auto* node = old ? static_cast<QSGSimpleRectNode*>(old) : new QSGSimpleRectNode(QRectF(), Qt::transparent);
        node->setRect(boundingRect()); // marks it changed even at the same size
        return node;
    }
};

} // namespace

// ---- the host's implementation -----------------------------------------------------------------

// The update loop: resolves the tree, has the reconciler bring the items in line with it, lays
// it out, draws its overlays and arms the clock of its timelines.
class ViewHost::Impl final : public Reconciler::Host, public Overlays::Host {
public:
    explicit Impl(ViewHost* owner, QQuickItem* parent);
    ~Impl();

    void update();
    void scheduleUpdate();
    void layout();
    void armClock();
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
    QDateTime drawTime(const QDateTime& at) const;
    QDateTime drawTime() const { return drawTime(now()); }

    // Reconciler::Host and Overlays::Host
    Resolver resolver() override;
    void restyled(RNode& button) override;
    void helpHovered(RNode& node, bool on) override { overlays.showTooltip(node, on); }
    void menuRequested(RNode& node, QPointF scenePos) override { overlays.openMenu(node, scenePos); }
    void viewGone(RNode& node) override { overlays.viewGone(node); }
    RNode* root() override { return tree.get(); }

    ViewHost* owner;
    QQuickItem* parent;
    QPointer<QQuickItem> content;
    // Only the software scene graph tracks damage; the others paint every frame whole.
    QPointer<WholeFrame> whole;
    int wholeFrames = 0; // passes painted whole
    Reconciler reconciler;
    Layout geometry;
    Overlays overlays;
    View rootView;
    Environment env;
    std::optional<double> width;
    bool fillHeight = false;
    std::function<QDateTime()> clock;
    // Per-second timelines tick every second counted from when the tree was drawn, not on whole
    // clock seconds; this is that start while one is drawn.
    std::optional<QDateTime> secondsFrom;
    StateStore store;
    Element element;
    std::unique_ptr<RNode> tree;
    std::optional<Cadence> cadence;
    std::optional<QDateTime> nextDate; // of the scheduled timelines
    std::optional<QDateTime> passTime; // the draw time of the pass under way
    QSizeF size;
    bool pending = false;
    // Off for the next pass: every builder builds anew (the environment or the host's handlers
    // changed, which no builder can compare).
    bool keeping = true;
    QTimer clockTimer;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

ViewHost::Impl::Impl(ViewHost* host, QQuickItem* parentItem)
    : owner(host),
      parent(parentItem),
      content(newLayer(parentItem)),
      reconciler(*this, parentItem, host),
      geometry(reconciler),
      overlays(parentItem, host, reconciler, geometry, *this)
{
    installFonts();
    if (softwareSceneGraph())
        whole = new WholeFrame(parentItem);
    store.setOnChange([this] { scheduleUpdate(); });
    clockTimer.setSingleShot(true);
    clockTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&clockTimer, &QTimer::timeout, owner, [this] { update(); });
    QObject::connect(parent, &QQuickItem::widthChanged, owner, [this] {
        if (!width)
            layout();
    });
    QObject::connect(parent, &QQuickItem::heightChanged, owner, [this] {
        if (fillHeight)
            layout();
    });
}

ViewHost::Impl::~Impl()
{
    *alive = false;
    store.setOnChange({});
    if (tree)
        reconciler.destroy(std::move(tree));
    overlays.clear();
    // The host's own items go with it (the ones of the tree are their children); the overlay
    // layer goes with the overlays.
    delete content.data();
    delete whole.data();
}

void ViewHost::Impl::scheduleUpdate()
{
    if (pending)
        return;
    pending = true;
    std::weak_ptr<bool> guard = alive;
    QTimer::singleShot(0, owner, [this, guard] {
        if (guard.expired() || !pending)
            return;
        update();
    });
}

Resolver ViewHost::Impl::resolver()
{
    // Within a pass every label draws at the pass's time (and the clock is read once).
    Resolver made(&store, passTime ? *passTime : drawTime());
    made.setExpandButtonLabels(false);
    return made;
}

void ViewHost::Impl::update()
{
    if (reconciler.updating) {
        pending = true;
        return;
    }
    reconciler.updating = true;
    pending = false;
    reconciler.labelCadence.reset();
    const QDateTime clockNow = now();
    if (secondsFrom && secondsFrom->msecsTo(clockNow) < 0)
        secondsFrom.reset(); // the clock went back
    const QDateTime at = drawTime(clockNow);
    passTime = at;
    Resolver resolver(&store, at);
    resolver.setExpandButtonLabels(false);
    resolver.setScheduleNow(clockNow);
    const quint64 changesBefore = reconciler.changes;
    resolver.setKeeping(keeping);
    keeping = true;
    store.beginPass();
    element = resolver.resolve(rootView, std::make_shared<const Environment>(env), QStringLiteral("r"), &element);
    tree = reconciler.reconcile(std::move(tree), element, nullptr, content);
    layout();
    // Dialogs and popovers are resolved in the same pass, so their own state is kept too.
    overlays.update(*tree, resolver);
    store.endPass();
    passTime.reset();
    const quint64 changed = reconciler.changes - changesBefore;
    if (whole && changed >= wholeFrameChanges
        && changed * 8 >= quint64(std::max(0, reconciler.created - reconciler.removed))) {
        whole->update();
        ++wholeFrames;
    }
    cadence = resolver.fastestCadence();
    nextDate = resolver.nextDate();
    const std::optional<Cadence> labelCadence = reconciler.labelCadence;
    if (labelCadence && (!cadence || *labelCadence == Cadence::Second))
        cadence = labelCadence;
    if (cadence != Cadence::Second)
        secondsFrom.reset();
    else if (!secondsFrom)
        secondsFrom = at;
    armClock();
    reconciler.updating = false;
    reconciler.runAppeared();
    if (pending)
        scheduleUpdate();
}

// The time timelines draw: with a per-second timeline, the last whole second counted from its
// start (so every redraw between two ticks shows the same second), else the clock.
QDateTime ViewHost::Impl::drawTime(const QDateTime& at) const
{
    if (!secondsFrom)
        return at;
    const qint64 since = secondsFrom->msecsTo(at);
    if (since < 0)
        return at;
    return secondsFrom->addMSecs(since / 1000 * 1000);
}

void ViewHost::Impl::armClock()
{
    clockTimer.stop();
    if (!cadence && !nextDate)
        return;
    const QDateTime current = now();
    std::optional<qint64> ms;
    if (cadence && *cadence == Cadence::Second && secondsFrom) {
        const qint64 since = std::max<qint64>(0, secondsFrom->msecsTo(current));
        ms = (since / 1000 + 1) * 1000 - since;
    } else if (cadence) {
        ms = qint64(60 - current.time().second()) * 1000 - current.time().msec();
    }
    if (nextDate) {
        const qint64 until = current.msecsTo(*nextDate);
        if (!ms || until < *ms)
            ms = until;
    }
    clockTimer.start(int(std::clamp<qint64>(*ms, 1, 3600 * 1000)));
}

void ViewHost::Impl::layout()
{
    if (!tree)
        return;
    geometry.settle(*tree);
    const double offered = width ? *width : parent->width();
    const Proposal proposal{offered, fillHeight ? std::optional<double>(parent->height()) : std::nullopt};
    QSizeF measured = geometry.measure(*tree, proposal);
    if (fillHeight)
        measured.setHeight(parent->height());
    measured = QSizeF(bounded(measured.width()), bounded(measured.height()));
    geometry.place(*tree, QRectF(QPointF(), measured));
    content->setSize(measured);
    const QSizeF drawn(std::max(measured.width(), parent->width()), std::max(measured.height(), parent->height()));
    overlays.layer()->setSize(drawn);
    if (whole)
        whole->setSize(drawn);
    if (measured != size) {
        size = measured;
        Q_EMIT owner->contentSizeChanged();
    }
}

// A button redrew its label for a press, hover or focus: the tree is laid out again, and an
// overlay it stands in with it.
void ViewHost::Impl::restyled(RNode& button)
{
    layout();
    overlays.restyled(button);
}

// ---- ViewHost --------------------------------------------------------------------------------

ViewHost::ViewHost(QQuickItem* parent) : QObject(parent), impl(std::make_unique<Impl>(this, parent))
{
    impl->env = withClipboard(std::move(impl->env));
}

ViewHost::~ViewHost() = default;

void ViewHost::setView(View root)
{
    impl->rootView = std::move(root);
    impl->secondsFrom.reset(); // a new tree starts its seconds afresh
    impl->update();
}

void ViewHost::setEnvironment(Environment env)
{
    impl->env = withClipboard(std::move(env));
    impl->keeping = false;
    impl->update();
}

void ViewHost::redrawAll()
{
    impl->keeping = false;
}

const Environment& ViewHost::environment() const
{
    return impl->env;
}

void ViewHost::setWidth(std::optional<double> width)
{
    impl->width = width;
    impl->layout();
}

void ViewHost::setFillHeight(bool fill)
{
    impl->fillHeight = fill;
    impl->layout();
}

void ViewHost::setClock(std::function<QDateTime()> clock)
{
    impl->clock = std::move(clock);
}

void ViewHost::flush()
{
    if (impl->pending)
        impl->update();
}

QSizeF ViewHost::contentSize() const
{
    return impl->size;
}
QQuickItem* ViewHost::rootItem() const
{
    return impl->content;
}
QQuickItem* ViewHost::overlayItem() const
{
    return impl->overlays.layer();
}

QQuickItem* ViewHost::itemFor(const QString& id) const
{
    if (!impl->tree)
        return nullptr;
    RNode* node = findId(*impl->tree, id);
    if (!node)
        for (auto& root : impl->overlays.roots())
            if ((node = findId(*root, id)))
                break;
    while (node && node->kind() == Kind::Modified && !node->children.empty())
        node = node->children.front().get();
    return node ? node->item : nullptr;
}

const Element& ViewHost::element() const
{
    return impl->element;
}
StateStore& ViewHost::store()
{
    return impl->store;
}
std::optional<Cadence> ViewHost::cadence() const
{
    return impl->cadence;
}
std::optional<QDateTime> ViewHost::nextScheduled() const
{
    return impl->nextDate;
}
int ViewHost::itemsCreated() const
{
    return impl->reconciler.created;
}
int ViewHost::wholeFrames() const
{
    return impl->wholeFrames;
}
int ViewHost::labelsDrawn() const
{
    return impl->reconciler.labelsDrawn;
}

} // namespace ui
} // namespace merrowby
