// Layout containers and how deep parts nest.

#include "core/catalogue/Catalogue.h"
#include "core/surfaces/CardStyle.h"
#include "core/validate/CheckControls_p.h"
#include "core/validate/CheckLayout_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

namespace {

// An overlapping row of "limit": 0 draws only its +N bubble.
constexpr double minLimit = 0;
// Both ends are allowed for a row's 'limit', so 100 passes and 101 is out of range.
constexpr double maxLimit = 100;

// A missing member and one that isn't a boolean both count as not true, so callers can pass the
// pointer unchecked.
bool isTrue(const JSONValue* value)
{
    return value && value->boolValue() == true;
}

bool isBinding(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    return text && text->startsWith(u'$');
}

} // namespace

// m_texts is built from m_context, so the class has to declare m_context ahead of it.
LayoutChecker::LayoutChecker(PartChecker& parts) : m_parts(parts), m_context(parts.context()), m_texts(m_context) {}

void LayoutChecker::tooDeep(CheckContext& context, const QString& path)
{
    context.error(path, QStringLiteral("too_deep"),
                  QStringLiteral("Layout is nested more than %1 containers deep (row/column/grid/list item). Flatten "
                                 "it: a column of rows is usually enough")
                      .arg(Catalogue::maxContainerDepth));
}

// Checks a container's own options, then walks its children through PartChecker, which is how
// nested containers come back here one level deeper. `kind` is both the container's name and the
// key that holds its children.
void LayoutChecker::checkContainer(const JSONValue& children, const QString& kind, const JSONObject& part,
                                   const CheckWords::MemberPath& path, int depth, const BindingContext& context)
{
    const CheckWords::MemberPath childrenPath(path, kind);
    // A container past the limit is not walked at all: one finding for the whole subtree.
    if (depth + 1 > Catalogue::maxContainerDepth) {
        // If the limit were 4, a container at depth 3 would still be walked and one at depth 4
        // would be reported here. Stopping also bounds the recursion.
        tooDeep(m_context, childrenPath);
        return;
    }
    const auto at = [&](QStringView key) { return CheckWords::MemberPath(path, key); };

    static constexpr QStringView keys[] = {u"gap",   u"align",   u"justify", u"wrap", u"overlap",
                                           u"limit", u"columns", u"style",   u"hue",  u"text_color"};
    // Names and keys pair up by position: adding or moving one means the same change in the other
    // list.
    const auto [gap, align, justify, wrap, overlap, limit, columns, style, hue, textColor] =
        CheckWords::findEach(part, keys);
    if (gap)
        m_context.oneOf(*gap, Catalogue::gaps(), at(u"gap"));
    if (align)
        m_context.oneOf(*align, Catalogue::aligns(), at(u"align"));
    if (justify)
        m_context.oneOf(*justify, Catalogue::justifies(), at(u"justify"));
    if (wrap && !wrap->isBool())
        m_context.wrongType(at(u"wrap"), QStringLiteral("true or false"), *wrap);
    if (overlap) {
        // The type finding comes first, so a conflict is raised only when both members are really
        // true.
        if (!overlap->isBool())
            m_context.wrongType(at(u"overlap"), QStringLiteral("true or false"), *overlap);
        else if (isTrue(overlap) && isTrue(wrap))
            m_context.error(at(u"overlap"), QStringLiteral("conflict"),
                            QStringLiteral("A row can overlap its children or wrap them, not both"));
    }
    // The range is checked even without an overlap, so "limit": 200 on a plain row gives two
    // findings.
    if (limit) {
        m_context.number(*limit, at(u"limit"), minLimit, maxLimit, true);
        if (!isTrue(overlap))
            m_context.error(at(u"limit"), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'limit' on a row needs \"overlap\": true: the rest show as +N"));
    }
    if (columns)
        ControlChecker(m_context).checkGridColumns(*columns, at(u"columns"));
    if (style)
        m_context.oneOf(*style, Catalogue::columnStyles(), at(u"style"));

    // 'hue' and 'text_color' are looked at here for columns only; the options above are checked
    // the same way for each kind.
    if (kind == u"column") {
        // A missing 'style' or one that isn't text compares unequal, so the column is no tile.
        const bool tile = style && style->stringValue() == QStringLiteral("tile");
        if (hue) {
            m_texts.oneOfOrBinding(*hue, Catalogue::fillHues(), at(u"hue"), context);
            if (!tile)
                m_context.error(at(u"hue"), QStringLiteral("not_for_this_kind"),
                                QStringLiteral("'hue' fills a tile: add \"style\": \"tile\" to this column"),
                                QStringList{QStringLiteral("tile")});
        }
        if (textColor) {
            m_texts.oneOfOrBinding(*textColor, Catalogue::fillTexts(), at(u"text_color"), context);
            if (tile) {
                // Contrast can be judged only between two colours written in the document. Without
                // a 'hue', or with a binding on either side, there is nothing to compare yet, and
                // "auto" picks a readable text by itself. It is a warning because the tile still
                // shows, with the automatic colour in place of the chosen one.
                const std::optional<QString> fill = hue ? hue->stringValue() : std::nullopt;
                const std::optional<QString> text = textColor->stringValue();
                if (fill && text && !isBinding(*hue) && !isBinding(*textColor) && *text != u"auto"
                    && CardStyle::hardToRead(*fill, *text))
                    m_context.warning(at(u"text_color"), QStringLiteral("hard_to_read"),
                                      u'\'' + *text + QStringLiteral("' text is hard to read on a '") + *fill
                                          + QStringLiteral("' tile, so it shows as ") + CardStyle::autoText(*fill)
                                          + QStringLiteral(" instead. Use \"auto\" or another colour."));
            } else {
                m_context.error(at(u"text_color"), QStringLiteral("not_for_this_kind"),
                                QStringLiteral("'text_color' colours what's on a tile: add \"style\": \"tile\" to "
                                               "this column"),
                                QStringList{QStringLiteral("tile")});
            }
        }
    }

    // Comes after the options, so their findings are reported even when the children aren't an
    // array.
    const JSONArray* parts = children.arrayValue();
    if (!parts) {
        m_context.wrongType(childrenPath, QStringLiteral("an array of parts"), children);
        return;
    }
    // Each child gets its index in its path and counts this container in its depth. An empty array
    // passes with nothing to walk.
    for (size_t i = 0; i < parts->size(); ++i)
        m_parts.checkPart((*parts)[i], CheckWords::MemberPath::element(childrenPath, i), depth + 1, context);
}
} // namespace merrowby
