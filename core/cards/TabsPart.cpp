/*
 * Shows a row of tab titles and, under it, the children of the selected tab. Each build works out
 * the visible tabs, settles the selection from the click state, the view memory or the first tab,
 * and builds only the selected tab's children. A click writes to both stores: label and index to
 * the state, the label alone to the memory. A tab's index is its place in the written list, which
 * differs from its position among the visible tabs once an earlier one is hidden, so the two must
 * not be mixed.
 */
#include "core/cards/Design.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PartView.h"
#include "core/cards/TabsPart_p.h"
#include "core/cards/ViewMemory.h"
#include "core/text/DrawableText.h"
#include "core/view/View.h"

namespace merrowby {

using namespace view;

namespace {

const JSONArray* tabList(const JSONObject& part)
{
    // Read as written: a "tabs" value that isn't an array, a binding text included, counts as no
    // tabs.
    const JSONValue* tabs = part.find(QStringLiteral("tabs"));
    return tabs ? tabs->arrayValue() : nullptr;
}

} // namespace

std::vector<TabsPart::Tab> TabsPart::visibleTabs() const
{
    std::vector<Tab> tabs;
    const JSONArray* list = tabList(part);
    if (!list)
        return tabs;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const JSONObject* tab = (*list)[i].objectValue();
        const JSONObject none;
        // An entry that isn't an object still gives a tab, treated as one with no keys.
        const JSONObject& object = tab ? *tab : none;
        if (object.contains(QStringLiteral("when"))
            && !PartValues::evaluated(object, QStringLiteral("when"), context.scope).isTruthy())
            continue;
        Tab shown;
        // This is the place in the written list: with the second of three tabs hidden, the result
        // holds the indexes 0 and 2.
        shown.index = int(i);
        shown.label = context.text(object.find(QStringLiteral("label")));
        shown.icon = PartValues::evaluated(object, QStringLiteral("icon"), context.scope).stringValue();
        const JSONValue count = PartValues::evaluated(object, QStringLiteral("count"), context.scope);
        const std::optional<double> number = count.numberValue();
        // Null, the number 0 and an empty text all show no count.
        if (!count.isNull() && !(number && *number == 0) && !count.plainText().isEmpty())
            shown.count = count.plainText();
        tabs.push_back(std::move(shown));
    }
    return tabs;
}

std::optional<QString> TabsPart::memoryKey() const
{
    if (!context.viewStateKey)
        return std::nullopt;
    // Labels go in unevaluated and with hidden tabs included, so the key holds still while
    // bindings change or a tab comes and goes. A label that isn't a text takes its slot as an
    // empty one.
    QStringList labels;
    if (const JSONArray* list = tabList(part))
        for (const JSONValue& tab : *list) {
            const JSONObject* object = tab.objectValue();
            labels.append(object ? object->value(QStringLiteral("label")).stringValue().value_or(QString())
                                 : QString());
        }
    return ViewMemory::key(QStringLiteral("tabs"), *context.viewStateKey, labels);
}

// Returns a position in `tabs`, not a written index, and nothing when `tabs` is empty. Take tabs
// A, B and C with B picked, then hidden: neither the picked label nor a remembered "B" is visible,
// so A is chosen and the result is 0. The pick itself isn't changed, so B is selected again once
// it is back.
std::optional<std::size_t> TabsPart::selected(const std::vector<Tab>& tabs, const Pick& pick) const
{
    const auto hasLabel = [&](const std::optional<QString>& label) {
        return label && std::any_of(tabs.begin(), tabs.end(), [&](const Tab& tab) { return tab.label == *label; });
    };
    std::optional<QString> chosen;
    if (hasLabel(pick.label)) {
        chosen = pick.label;
    } else if (const std::optional<QString> key = memoryKey()) {
        if (const std::optional<QString> kept = ViewMemory::text(*key); hasLabel(kept))
            chosen = kept;
    }
    if (!chosen && !tabs.empty())
        chosen = tabs.front().label;
    // The picked index is tried before the chosen label, so two tabs with the same label stay
    // distinct and a tab whose label changes stays selected. The label decides only when that
    // index isn't visible.
    if (pick.index)
        for (std::size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].index == *pick.index)
                return i;
    if (chosen)
        for (std::size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].label == *chosen)
                return i;
    return std::nullopt;
}

View TabsPart::body() const
{
    const TabsPart tabsPart = *this;
    return build([tabsPart](BuildScope& scope) {
        const CardContext& context = tabsPart.context;
        const State<Pick> pick = scope.state<Pick>(QStringLiteral("pick"), Pick{});
        const std::vector<Tab> tabs = tabsPart.visibleTabs();
        const std::optional<std::size_t> position = tabsPart.selected(tabs, pick.get());
        // -1 matches no tab, since indexes start at 0.
        const int selection = position ? tabs[*position].index : -1;
        const Color accent = context.accent.value_or(Color::accent());
        const auto choose = [tabsPart, pick](const Tab& tab) {
            // The click comes after this build's list of tabs is gone, so the handler holds the
            // tab by value.
            return [tabsPart, pick, tab] {
                pick.set(Pick{tab.label, tab.index});
                if (const std::optional<QString> key = tabsPart.memoryKey())
                    ViewMemory::setText(*key, tab.label);
            };
        };
        const auto underlined = [&](const Tab& tab, bool interactive) {
            const bool on = tab.index == selection;
            std::vector<View> row;
            if (tab.icon)
                row.push_back(symbol(*tab.icon));
            // Only the drawn text goes through drawable; the label that is compared and remembered
            // stays as evaluated.
            row.push_back(text(Unicode::drawable(tab.label, false)));
            if (tab.count)
                row.push_back(text(Unicode::drawable(*tab.count, false))
                                  .font(Design::fixed(countSize, Weight::regular))
                                  .monospacedDigit()
                                  .foreground(Color::secondary()));
            Frame line;
            // Unselected tabs get the line too, in a clear colour, so titles keep their height
            // when the selection moves.
            line.height = underlineHeight;
            line.maxWidth = infinity;
            const View label = vstack(HAlign::Center, titleSpacing,
                                      {hstack(VAlign::Center, titleSpacing, std::move(row))
                                           .font(Design::scaled(TextStyle::Callout))
                                           .fontWeight(on ? Weight::semibold : Weight::regular)
                                           .foreground(on ? accent : Color::secondary()),
                                       capsule().fill(on ? accent : Color::clear()).frame(line)})
                                   .fixedSize();
            if (!interactive)
                return label;
            return button(label, choose(tab)).buttonStyle(ButtonStyle::plain());
        };

        std::vector<View> header;
        const bool underline =
            tabsPart.part.value(QStringLiteral("style")).stringValue() == QStringLiteral("underline");
        // A widget shows the selected title alone and without a button, whatever the style; with
        // no visible tab only the spacer is left.
        if (context.inWidget) {
            if (position)
                header.push_back(underlined(tabs[*position], false));
            header.push_back(spacer(0));
        } else if (underline) {
            for (const Tab& tab : tabs)
                header.push_back(underlined(tab, true));
            header.push_back(spacer(0));
        } else {
            std::vector<View> segments;
            for (const Tab& tab : tabs) {
                const bool on = tab.index == selection;
                // The label "Open" with the count "3" gives "Open 3".
                const QString title = tab.count ? tab.label + QLatin1Char(' ') + *tab.count : tab.label;
                // A segment shows its title alone, as a segmented control does; icons are the
                // underlined titles'.
                const View segment =
                    text(Unicode::drawable(title, false))
                        .lineLimit(1)
                        .padding(EdgesHorizontal, 8)
                        .padding(EdgesVertical, 3)
                        .frame(Frame{.maxWidth = infinity})
                        .background(roundedRectangle(6).fill(on ? accent.opacity(0.9) : Color::clear()))
                        .foreground(on ? Color::white() : Color::primary());
                segments.push_back(button(segment, choose(tab)).buttonStyle(ButtonStyle::plain()));
            }
            header.push_back(hstack(VAlign::Center, 2, std::move(segments))
                                 .padding(2)
                                 .background(roundedRectangle(8).fill(Color::primary().opacity(0.07))));
        }

        const double gap = Design::gap(QStringLiteral("m"), context.compact);
        std::vector<View> rows{
            hstack(VAlign::Center, context.inWidget || underline ? underlineSpacing : 0, std::move(header))};
        if (position) {
            // The written index both fetches the children and names their view: a tab keeps its id
            // when an earlier one is hidden. It came from this same list, so it is in range
            // without a check.
            const JSONArray* list = tabList(tabsPart.part);
            const JSONObject* tab = list ? (*list)[std::size_t(selection)].objectValue() : nullptr;
            const JSONValue* children = tab ? tab->find(QStringLiteral("children")) : nullptr;
            std::vector<View> shown;
            if (const JSONArray* parts = children ? children->arrayValue() : nullptr) {
                Frame full;
                full.maxWidth = infinity;
                full.alignment = Alignment::leading;
                for (const JSONValue& child : *parts)
                    shown.push_back(PartView{child, context}.body().frame(full));
            }
            // A tab's children are views of their own: switching tabs starts their state afresh.
            rows.push_back(vstack(HAlign::Leading, gap, std::move(shown)).id(QStringLiteral("tab-%1").arg(selection)));
        }
        return vstack(HAlign::Leading, gap, std::move(rows));
    });
}

} // namespace merrowby
