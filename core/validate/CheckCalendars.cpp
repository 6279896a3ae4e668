// Calendar parts: their views, visible hours and the keys only some views use, and the day
// clicks of calendars and heatmaps.

#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckDataParts_p.h"
#include "core/validate/CheckImageSources_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::indexed;
using CheckWords::joinPath;
using CheckWords::quotedList;

namespace {

constexpr double maxCalendarDays = 60;
constexpr double maxCalendarItems = 200;

} // namespace

// Each key is checked by itself first and absent keys are skipped, so only `main` is always looked
// at. The rules that join several keys come last: 'views' against 'view', then the keys that
// depend on which views are shown.
void DataPartChecker::checkCalendar(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                                    const BindingContext& context)
{
    const auto at = [&](QStringView key) { return MemberPath(path, key); };
    m_values.checkListValue(main, at(u"calendar"), context);
    const JSONValue* view = part.find(QStringLiteral("view"));
    if (view)
        m_texts.oneOfOrBinding(*view, Catalogue::calendarViews(), at(u"view"), context);
    // `view` is passed on as its string, or as nothing when it is absent or not a string. The two
    // members can then be compared without reporting a badly typed 'view' a second time.
    if (const JSONValue* views = part.find(QStringLiteral("views")))
        checkCalendarViews(*views, view ? view->stringValue() : std::nullopt, at(u"views"));
    if (const JSONValue* date = part.find(QStringLiteral("date")))
        m_texts.checkTextOrBinding(*date, at(u"date"), context);
    if (const JSONValue* days = part.find(QStringLiteral("days")))
        m_context.number(*days, at(u"days"), 1, maxCalendarDays, true);
    if (const JSONValue* hours = part.find(QStringLiteral("hours")))
        checkCalendarHours(*hours, at(u"hours"));
    if (const JSONValue* workWeek = part.find(QStringLiteral("work_week")))
        m_context.boolean(*workWeek, at(u"work_week"));
    if (const JSONValue* limit = part.find(QStringLiteral("limit")))
        m_context.number(*limit, at(u"limit"), 1, maxCalendarItems, true);
    if (const JSONValue* marks = part.find(QStringLiteral("marks")))
        m_context.oneOf(*marks, Catalogue::calendarMarks(), at(u"marks"));
    if (const JSONValue* hue = part.find(QStringLiteral("hue")))
        m_texts.oneOfOrBinding(*hue, Catalogue::hues(), at(u"hue"), context);
    if (const JSONValue* quick = part.find(QStringLiteral("quick")))
        m_context.boolean(*quick, at(u"quick"));
    if (const JSONValue* label = part.find(QStringLiteral("select_label")))
        m_texts.checkTextOrBinding(*label, at(u"select_label"), context);
    ImageSourceChecker(m_context).checkPictureClick(part, path, QStringLiteral("item"));
    // The pointer is null when there is no 'on_day', and checkDayClick returns at once for that.
    // The two names are all the args a day click supplies: an action that declares date and items
    // passes, one that also declares room gets missing_args for room.
    checkDayClick(part.find(QStringLiteral("on_day")), at(u"on_day"),
                  {QStringLiteral("date"), QStringLiteral("items")});
    // This reads the raw members again whatever was reported above, so it can't assume that 'view'
    // or 'views' held valid names.
    checkCalendarViewKeys(part, path);
}

// `args` is what the click supplies by itself. The action must exist before its declared args can
// be compared with them, so a value that isn't text or names no valid action ends the check early.
void DataPartChecker::checkDayClick(const JSONValue* value, const CheckWords::MemberPath& path, const QStringList& args)
{
    if (!value)
        return;
    if (m_context.showUI) {
        m_context.error(path, QStringLiteral("not_in_show_ui"), QStringLiteral("show_ui cards have no actions"));
        return;
    }
    const std::optional<QString> action = m_context.text(*value, path);
    if (!action || !m_texts.checkActionName(*action, path))
        return;
    // The supplied args are recorded under the action before the comparison below, so they are
    // kept even when the click is then reported. Several clicks that run one action add to the
    // same set.
    std::set<QString>& implicit = m_context.implicitArgs[*action];
    implicit.insert(args.begin(), args.end());
    QStringList missing;
    // Only the args the action declares are looked for. One the click supplies and the action
    // doesn't declare is no error here, and an action that declares none has nothing missing.
    for (const QString& arg : m_context.declared.actionArgs.value(*action).keys()) {
        if (!args.contains(arg))
            missing.append(arg);
    }
    if (missing.isEmpty())
        return;
    // Sorting fixes the order of the names in the message and in the suggestions, whatever order
    // keys() gives them in.
    missing = Unicode::sortedByCodePoints(missing);
    QStringList given;
    for (const QString& arg : args)
        given.append(QStringLiteral("$args.") + arg);
    m_context.error(path, QStringLiteral("missing_args"),
                    QStringLiteral("A day click runs '") + *action + QStringLiteral("' with only ") + quotedList(given)
                        + QStringLiteral(", but it also needs ") + quotedList(missing),
                    missing);
}

// `view` is the text of the sibling 'view' member, if it has one. Unknown names, repeats, too few
// views and a 'view' outside the list are reported independently, so one list can get several
// errors.
void DataPartChecker::checkCalendarViews(const JSONValue& value, const std::optional<QString>& view,
                                         const CheckWords::MemberPath& path)
{
    const QStringList& all = Catalogue::calendarViews();
    const JSONArray* views = value.arrayValue();
    if (!views) {
        m_context.wrongType(path, QStringLiteral("a list of views like [\"agenda\", \"month\"]"), value);
        return;
    }
    // Holds each valid name once. Unknown names never enter it, so oneOf reports them and they
    // can't also count as repeats or take part in the 'view' comparison below.
    QStringList listed;
    for (size_t i = 0; i < views->size(); ++i) {
        const JSONValue& element = (*views)[i];
        m_context.oneOf(element, all, MemberPath::element(path, i));
        const std::optional<QString> name = element.stringValue();
        if (!name || !all.contains(*name))
            continue;
        if (listed.contains(*name)) {
            // The suggestions are the known views not met before this element, in catalogue order.
            QStringList unlisted;
            for (const QString& other : all) {
                if (!listed.contains(other))
                    unlisted.append(other);
            }
            m_context.error(MemberPath::element(path, i), QStringLiteral("invalid_value"),
                            u'\'' + *name + QStringLiteral("' is listed twice"), unlisted);
        } else {
            listed.append(*name);
        }
    }
    // This counts elements as written, not distinct names: ["month", "month"] gets the repeat
    // error but not this one, while an empty list or ["month"] gets this one.
    if (views->size() < 2)
        m_context.error(path, QStringLiteral("invalid_value"),
                        QStringLiteral("'views' is the views the user can switch between, so it needs two or more. "
                                       "For one view, use 'view'"),
                        all);
    // The comparison needs a 'view' that is written out and known, and at least one valid name in
    // the list. A binding has no value yet, and an unknown 'view' or a list with no valid name
    // already has its own error.
    if (view && !view->startsWith(u'$') && all.contains(*view) && !listed.isEmpty() && !listed.contains(*view))
        m_context.error(path, QStringLiteral("conflict"),
                        QStringLiteral("'view' is '") + *view
                            + QStringLiteral("', which isn't in 'views'. Add it, or drop 'view' (the first of 'views' "
                                             "shows first)"),
                        QStringList{*view});
}

// 'to' must be after 'from', so its range sits one hour higher: { "from": 0, "to": 24 } is the
// widest span that passes and { "from": 23, "to": 24 } the latest.
void DataPartChecker::checkCalendarHours(const JSONValue& value, const CheckWords::MemberPath& path)
{
    const JSONObject* hours = m_context.object(value, path, QStringLiteral("hours like { \"from\": 8, \"to\": 20 }"));
    if (!hours)
        return;
    const QStringList keys{QStringLiteral("from"), QStringLiteral("to")};
    m_context.unknownKeys(*hours, keys, path, QStringLiteral("hours"));
    m_context.requireKeys(*hours, keys, path, QStringLiteral("hours"));
    const JSONValue* from = hours->find(QStringLiteral("from"));
    const JSONValue* to = hours->find(QStringLiteral("to"));
    if (from)
        m_context.number(*from, MemberPath(path, u"from"), 0, 23, true);
    if (to)
        m_context.number(*to, MemberPath(path, u"to"), 1, 24, true);
    // The isNumber() tests must come first, because numberValue() is dereferenced right after
    // them. Equal hours fail too: from 8 to 8 is an error. The comparison doesn't wait for the
    // range checks, so from 30 to 20 is reported for both reasons.
    if (from && to && from->isNumber() && to->isNumber() && !(*to->numberValue() > *from->numberValue()))
        m_context.error(MemberPath(path, u"to"), QStringLiteral("out_of_range"),
                        QStringLiteral("'to' (") + JSONValue::numberText(*to->numberValue())
                            + QStringLiteral(") must be after 'from' (") + JSONValue::numberText(*from->numberValue())
                            + u')');
}

// Works out which views the calendar can show, then warns about each key that none of them uses.
// These are warnings because the key is only ignored. Names are taken unchecked here: an unknown
// one simply matches no key's views.
void DataPartChecker::checkCalendarViewKeys(const JSONObject& part, const CheckWords::MemberPath& path)
{
    QStringList listed;
    if (const JSONArray* views = part.value(QStringLiteral("views")).arrayValue()) {
        for (const JSONValue& view : *views) {
            if (const std::optional<QString> name = view.stringValue())
                listed.append(*name);
        }
    }
    // The view shown first is 'view' when it is text, else the first of 'views', else month. With
    // 'views' ["agenda", "month"] and no 'view' that is agenda; with neither member it is month.
    const QString first = part.value(QStringLiteral("view"))
                              .stringValue()
                              .value_or(listed.isEmpty() ? QStringLiteral("month") : listed.front());
    // A view chosen when the app runs may be any of them.
    if (first.startsWith(u'$'))
        return;
    // `first` may already be in `listed`. The repeat does no harm, since the list is only
    // searched.
    const QStringList visible = listed + QStringList{first};
    for (const auto& [key, views] : Catalogue::calendarPropViews()) {
        if (!part.contains(key))
            continue;
        // One shown view that uses the key is enough to keep it, even if the calendar's other
        // views ignore it.
        if (std::any_of(views.begin(), views.end(), [&](const QString& view) { return visible.contains(view); }))
            continue;
        QStringList quoted;
        for (const QString& view : views)
            quoted.append(u'\'' + view + u'\'');
        m_context.warning(MemberPath(path, key), QStringLiteral("ignored"),
                          u'\'' + key + QStringLiteral("' is for the ") + quoted.join(QStringLiteral(" or "))
                              + QStringLiteral(" view, which this calendar doesn't show. Add one to 'views', or drop '")
                              + key + u'\'',
                          views);
    }
    // boolValue() is empty for a missing or non-boolean 'quick', and empty doesn't equal false, so
    // only a written false gets here.
    if (part.value(QStringLiteral("quick")).boolValue() == false && !part.contains(QStringLiteral("on_select")))
        m_context.warning(MemberPath(path, u"quick"), QStringLiteral("ignored"),
                          QStringLiteral("With 'quick': false a click runs 'on_select', and there isn't one, so events "
                                         "can't be clicked. Add 'on_select', or drop 'quick'"),
                          QStringList{QStringLiteral("on_select")});
}
} // namespace merrowby
