#pragma once

// Resolving a view tree: walking it with the environment flowing down, running the deferred
// subtrees (build, timeline) with their view-owned state, and giving every node its identity.
// The renderer and the test Inspector both draw from the resolved tree.

#include "core/view/View.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

namespace view {

struct Element;
// Children and attachments of an element, in drawing order.
using Elements = std::vector<Element>;

// One node of a resolved tree. Builders and timelines are replaced by what they built; a
// modifier is an element of kind Modified with its content as its one child.
struct Element {
    View view;                              // the node drawn here
    std::shared_ptr<const Environment> env; // the environment it is drawn in
    QString identity;                       // stable path from the root
    Elements children;                      // stack children and grid cells (row-major) that draw
                                            // something, button label, scroll content, modified content
    Elements attachments;                   // Modified: background, overlay or presented popover
    std::vector<int> gridRowSizes;          // Grid: number of cells drawn in each row
    std::optional<Cadence> cadence;         // built by a timeline of this cadence
    bool timed = false;                     // a builder's: a timeline was met building it
    bool kept = false;                      // the subtree of the last pass, kept whole

    Kind kind() const { return view.node().kind(); }
    const Node& node() const { return view.node(); }
    template <class T>
    const T* as() const
    {
        return view.node().as<T>();
    }
    const Modifier* modifier() const
    {
        const Modified* m = as<Modified>();
        return m ? &m->modifier : nullptr;
    }
};

// Whether `e` draws nothing at all: an empty view, or modifiers (frames, backgrounds...) around
// one, such as a part hidden by its condition. Stacks and grids leave such children out of the
// resolved tree, so they take no room and no spacing.
bool drawsNothing(const Element& e);

class Resolver {
public:
    // `store` may be null: state then lasts for one resolution only.
    Resolver(StateStore* store, QDateTime now) : store_(store), now_(std::move(now)) {}

    Element resolve(const View& root, const Environment& env, const QString& identity = QStringLiteral("r"));
    // `previous`, the tree this one replaces, gives up the subtrees a builder keeps (see
    // BuildScope::keepLast): they are moved out of it.
    Element resolve(const View& root, std::shared_ptr<const Environment> env, const QString& identity,
                    Element* previous = nullptr);

    // Off: no builder is told it may keep what it built last (a host whose handlers changed).
    void setKeeping(bool on) { keeping_ = on; }

    // A renderer draws a button's label through its style and resolves it itself.
    void setExpandButtonLabels(bool on) { expandButtonLabels_ = on; }

    // The fastest timeline met so far, if any.
    std::optional<Cadence> fastestCadence() const { return fastest_; }
    // The time scheduled timelines are asked about, when it differs from `now` (a host whose
    // per-second ticks lag the clock gives them the clock).
    void setScheduleNow(QDateTime now) { scheduleNow_ = std::move(now); }
    // The earliest next date of the scheduled timelines met so far, if any.
    std::optional<QDateTime> nextDate() const { return nextDate_; }

    // Appends the identity component of a child at `index`: its explicit id when it has one.
    static void appendChildKey(QString& out, const View& child, int index);

private:
    void fill(Element& e, const View& v, const std::shared_ptr<const Environment>& env, Element* before);
    void resolveInto(Element& e, const View& v, std::shared_ptr<const Environment> env, QString identity,
                     Element* before);

    StateStore* store_;
    QDateTime now_;
    std::optional<Cadence> fastest_;
    std::optional<QDateTime> nextDate_;
    std::optional<QDateTime> scheduleNow_;
    bool expandButtonLabels_ = true;
    bool keeping_ = true;
    int timelines_ = 0; // met so far
};

} // namespace view
} // namespace merrowby
