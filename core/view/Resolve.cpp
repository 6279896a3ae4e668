#include "core/view/Resolve.h"

namespace merrowby {

namespace view {

bool drawsNothing(const Element& e)
{
    const Element* cur = &e;
    while (cur->kind() == Kind::Modified && !cur->children.empty())
        cur = &cur->children.front();
    return cur->kind() == Kind::Empty;
}

namespace {

// Appends a decimal number without making a string for it first.
void appendNumber(QString& out, int value)
{
    char digits[12];
    int n = 0;
    unsigned v = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0)
        out += QLatin1Char('-');
    while (n)
        out += QLatin1Char(digits[--n]);
}

// The element of the last tree at `id` among `list` (found at `hint` when nothing moved).
Element* counterpart(Element* before, Elements Element::*list, std::size_t& hint, const QString& id)
{
    if (!before)
        return nullptr;
    Elements& old = before->*list;
    const auto same = [&id](const Element& c) {
        return c.identity.startsWith(id) && (c.identity.size() == id.size() || c.identity.at(id.size()) == u'/');
    };
    if (hint < old.size() && same(old[hint]))
        return &old[hint++];
    for (std::size_t i = 0; i < old.size(); ++i)
        if (same(old[i])) {
            hint = i + 1;
            return &old[i];
        }
    return nullptr;
}

// Whether `drawn`, an identity of the last tree, is what the builder at `identity` gave: the
// builder's own level and those of the builders it returned, nothing more.
bool builtAt(const QString& drawn, const QString& identity)
{
    if (!drawn.startsWith(identity) || drawn.size() == identity.size())
        return false;
    for (qsizetype i = identity.size(); i < drawn.size(); i += 2)
        if (QStringView(drawn).mid(i, 2) != u"/b")
            return false;
    return true;
}

} // namespace

void Resolver::appendChildKey(QString& out, const View& child, int index)
{
    const Node* n = &child.node();
    while (const Modified* m = n->as<Modified>()) {
        if (const auto* id = std::get_if<mod::Identity>(&m->modifier)) {
            out += QLatin1Char('#');
            out += id->id;
            return;
        }
        n = &m->content.node();
    }
    // The kind is part of a positional identity, so a different view at the same place starts
    // afresh instead of inheriting the items and state of the one it replaces.
    appendNumber(out, index);
    out += QLatin1Char(char('a' + int(n->kind())));
}

Element Resolver::resolve(const View& root, const Environment& env, const QString& identity)
{
    return resolve(root, std::make_shared<const Environment>(env), identity);
}

Element Resolver::resolve(const View& root, std::shared_ptr<const Environment> env, const QString& identity,
                          Element* previous)
{
    Element e;
    resolveInto(e, root, std::move(env), identity,
                previous && previous->identity.startsWith(identity) ? previous : nullptr);
    return e;
}

void Resolver::resolveInto(Element& e, const View& start, std::shared_ptr<const Environment> env, QString identity,
                           Element* before)
{
    View v = start;
    bool built = false;
    const int timelinesBefore = timelines_;
    for (;;) {
        if (const Builder* b = v.node().as<Builder>()) {
            BuildScope scope(env, store_, identity, keeping_ && store_ && before);
            View next = b->body ? b->body(scope) : View();
            // What it built last stands as it was drawn, unless a timeline drew it or state at
            // or above it changed since.
            if (scope.keepAsked() && !before->timed && builtAt(before->identity, identity)
                && !store_->touched(identity)) {
                store_->keepUnder(identity);
                e = std::move(*before);
                e.kept = true;
                return;
            }
            identity += QLatin1String("/b");
            built = true;
            v = std::move(next);
            continue;
        }
        if (const Timeline* t = v.node().as<Timeline>(); t && t->schedule) {
            ++timelines_;
            const ScheduleStep step = t->schedule(scheduleNow_ ? *scheduleNow_ : now_);
            if (step.next && (!nextDate_ || *step.next < *nextDate_))
                nextDate_ = step.next;
            View next = t->body ? t->body(step.draw) : View();
            v = std::move(next);
            continue;
        }
        if (const Timeline* t = v.node().as<Timeline>()) {
            ++timelines_;
            if (!e.cadence || t->cadence == Cadence::Second)
                e.cadence = t->cadence;
            if (!fastest_ || t->cadence == Cadence::Second)
                fastest_ = t->cadence;
            View next = t->body ? t->body(now_) : View();
            v = std::move(next);
            continue;
        }
        break;
    }
    e.view = std::move(v);
    e.env = std::move(env);
    e.identity = std::move(identity);
    fill(e, e.view, e.env, before);
    e.timed = built && timelines_ != timelinesBefore;
}

void Resolver::fill(Element& e, const View& v, const std::shared_ptr<const Environment>& env, Element* before)
{
    const Node& n = v.node();
    const QString& id = e.identity;
    std::size_t hint = 0;
    switch (n.kind()) {
    case Kind::Stack: {
        // A child that draws nothing is left out, so it takes no room and no spacing; the others
        // keep the identity of their place among all the children.
        const Stack& s = *n.as<Stack>();
        e.children.reserve(s.children.size());
        for (std::size_t i = 0; i < s.children.size(); ++i) {
            e.children.emplace_back();
            QString childId;
            childId.reserve(id.size() + 16);
            childId += id;
            childId += QLatin1Char('/');
            appendChildKey(childId, s.children[i], int(i));
            Element* old = counterpart(before, &Element::children, hint, childId);
            resolveInto(e.children.back(), s.children[i], env, std::move(childId), old);
            if (drawsNothing(e.children.back()))
                e.children.pop_back();
        }
        break;
    }
    case Kind::Grid: {
        // As in stacks, a cell that draws nothing is left out and the cells after it move up a
        // column; a row left without cells stays in gridRowSizes with 0.
        const Grid& g = *n.as<Grid>();
        std::size_t total = 0;
        for (const GridRow& r : g.rows)
            total += r.cells.size();
        e.children.reserve(total);
        e.gridRowSizes.reserve(g.rows.size());
        for (std::size_t r = 0; r < g.rows.size(); ++r) {
            const auto& cells = g.rows[r].cells;
            int kept = 0;
            for (std::size_t c = 0; c < cells.size(); ++c) {
                e.children.emplace_back();
                QString cellId;
                cellId.reserve(id.size() + 24);
                cellId += id;
                cellId += QLatin1Char('/');
                appendNumber(cellId, int(r));
                cellId += QLatin1Char('.');
                appendChildKey(cellId, cells[c], int(c));
                Element* old = counterpart(before, &Element::children, hint, cellId);
                resolveInto(e.children.back(), cells[c], env, std::move(cellId), old);
                if (drawsNothing(e.children.back()))
                    e.children.pop_back();
                else
                    ++kept;
            }
            e.gridRowSizes.push_back(kept);
        }
        break;
    }
    case Kind::Button:
        if (!expandButtonLabels_)
            break;
        e.children.resize(1);
        resolveInto(e.children[0], n.as<Button>()->label, env, id + QLatin1String("/l"), nullptr);
        break;
    case Kind::Scroll: {
        e.children.resize(1);
        const QString contentId = id + QLatin1String("/c");
        resolveInto(e.children[0], n.as<Scroll>()->content, env, contentId,
                    counterpart(before, &Element::children, hint, contentId));
    } break;
    case Kind::Modified: {
        const Modified& m = *n.as<Modified>();
        std::shared_ptr<const Environment> inner = env;
        if (const auto* change = std::get_if<mod::EnvironmentChange>(&m.modifier)) {
            if (change->apply) {
                auto copy = std::make_shared<Environment>(*env);
                change->apply(*copy);
                inner = std::move(copy);
            }
        } else if (const auto* bg = std::get_if<mod::Background>(&m.modifier)) {
            e.attachments.emplace_back();
            const QString bgId = id + QLatin1String("/bg");
            resolveInto(e.attachments.back(), bg->content, env, bgId,
                        counterpart(before, &Element::attachments, hint, bgId));
        } else if (const auto* ov = std::get_if<mod::Overlay>(&m.modifier)) {
            e.attachments.emplace_back();
            const QString ovId = id + QLatin1String("/ov");
            resolveInto(e.attachments.back(), ov->content, env, ovId,
                        counterpart(before, &Element::attachments, hint, ovId));
        } else if (const auto* pop = std::get_if<mod::Popover>(&m.modifier)) {
            if (pop->isPresented.get && pop->isPresented.get()) {
                e.attachments.emplace_back();
                const QString popId = id + QLatin1String("/pop");
                resolveInto(e.attachments.back(), pop->content, env, popId,
                            counterpart(before, &Element::attachments, hint, popId));
            }
        }
        e.children.resize(1);
        // A modifier adds no identity level: the content keeps the place of the whole.
        std::size_t first = 0;
        resolveInto(e.children[0], m.content, std::move(inner), id,
                    before && before->kind() == Kind::Modified ? counterpart(before, &Element::children, first, id)
                                                               : nullptr);
        break;
    }
    default:
        break;
    }
}

} // namespace view
} // namespace merrowby
