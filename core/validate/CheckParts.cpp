#include "core/validate/CheckParts_p.h"

#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckActionItems_p.h"
#include "core/validate/CheckCanvases_p.h"
#include "core/validate/CheckControls_p.h"
#include "core/validate/CheckDataParts_p.h"
#include "core/validate/CheckDropZone_p.h"
#include "core/validate/CheckFields_p.h"
#include "core/validate/CheckGroupParts_p.h"
#include "core/validate/CheckLayout_p.h"
#include "core/validate/CheckMediaParts_p.h"
#include "core/validate/CheckMeters_p.h"
#include "core/validate/CheckTextParts_p.h"
#include "core/validate/CheckValues_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::joinPath;
using CheckWords::KindlessKeys;
using CheckWords::kindlessKeys;
using CheckWords::MemberPath;
using CheckWords::quotedList;

namespace {

// The columns of a 12-column grid that a part's "span" may take.
constexpr double minSpan = 1;
constexpr double maxSpan = 12;

// How the kind-key messages show where a part's kind should be.
const QString kindHint =
    QStringLiteral(" The kind is a key whose value is the main value, e.g. { \"stat\": \"$mrr\", \"label\": "
                   "\"MRR\" }");

QStringList allowedKeysOf(const QString& kind)
{
    const bool container = Catalogue::containers().contains(kind);
    return QStringList{kind} + (container ? Catalogue::containerProps() : Catalogue::components()).value(kind)
           + Catalogue::commonPartProps();
}

// Every known kind's keys, built once (a copy shares the list).
QStringList allowedKeys(const QString& kind)
{
    static const QHash<QString, QStringList> byKind = [] {
        QHash<QString, QStringList> lists;
        for (const QString& known : Catalogue::partKinds())
            lists.insert(known, allowedKeysOf(known));
        return lists;
    }();
    const auto found = byKind.constFind(kind);
    return found != byKind.constEnd() ? *found : allowedKeysOf(kind);
}

void checkContainer(PartChecker& parts, const PartChecker::Site& site)
{
    LayoutChecker(parts).checkContainer(site.part.value(site.kind), site.kind, site.part, site.path, site.depth,
                                        site.context);
}

PartChecker::KindCheck textPart(void (TextPartChecker::*check)(const PartChecker::Site&))
{
    return
        [check](PartChecker& parts, const PartChecker::Site& site) { (TextPartChecker(parts.context()).*check)(site); };
}

PartChecker::KindCheck mediaPart(void (MediaPartChecker::*check)(const PartChecker::Site&))
{
    return [check](PartChecker& parts, const PartChecker::Site& site) {
        (MediaPartChecker(parts.context()).*check)(site);
    };
}

PartChecker::KindCheck meterPart(void (MeterChecker::*check)(const PartChecker::Site&))
{
    return [check](PartChecker& parts, const PartChecker::Site& site) { (MeterChecker(parts.context()).*check)(site); };
}

} // namespace

const PartChecker::KindChecks& PartChecker::kindChecks()
{
    // A kind without a row has the walk's checks alone. A kind that gets a check of its own adds
    // its row here and the check in a file of its own.
    static const KindChecks checks{
        {QStringLiteral("drop"),
         [](PartChecker& parts, const Site& site) {
             DropZoneChecker(parts.context())
                 .checkDropZone(site.part.value(site.kind), site.part, site.path, site.context);
         }},
        {QStringLiteral("canvas"),
         [](PartChecker& parts, const Site& site) {
             CanvasChecker(parts.context()).checkCanvas(site.part.value(site.kind), site.part, site.path, site.context);
         }},
        // Data parts and fields.
        {QStringLiteral("heatmap"),
         [](PartChecker& parts, const Site& site) {
             DataPartChecker(parts.context())
                 .checkHeatmap(site.part.value(site.kind), site.part, site.path, site.context);
         }},
        {QStringLiteral("calendar"),
         [](PartChecker& parts, const Site& site) {
             DataPartChecker(parts.context())
                 .checkCalendar(site.part.value(site.kind), site.part, site.path, site.context);
         }},
        {QStringLiteral("steps"),
         [](PartChecker& parts, const Site& site) {
             DataPartChecker(parts.context())
                 .checkSteps(site.part.value(site.kind), site.part, site.path, site.context);
         }},
        {QStringLiteral("map"),
         [](PartChecker& parts, const Site& site) {
             DataPartChecker(parts.context()).checkMap(site.part.value(site.kind), site.part, site.path, site.context);
         }},
        {QStringLiteral("chart"),
         [](PartChecker& parts, const Site& site) {
             DataPartChecker(parts.context())
                 .checkChart(site.part.value(site.kind), site.part, site.path, site.context);
         }},
        {QStringLiteral("table"),
         [](PartChecker& parts, const Site& site) {
             DataPartChecker(parts.context())
                 .checkTable(site.part.value(site.kind), site.part, site.path, site.context);
         }},
        {QStringLiteral("field"),
         [](PartChecker& parts, const Site& site) {
             FieldChecker(parts.context()).checkField(site.part.value(site.kind), site.part, site.path, site.context);
         }},
        {QStringLiteral("button"),
         [](PartChecker& parts, const Site& site) {
             ControlChecker(parts.context())
                 .checkButtonPart(parts, site.part.value(site.kind), site.part, site.path, site.depth, site.context);
         }},
        {QStringLiteral("cell"),
         [](PartChecker& parts, const Site& site) {
             ControlChecker(parts.context())
                 .checkCell(parts, site.part.value(site.kind), site.part, site.path, site.depth, site.context);
         }},
        {QStringLiteral("checklist"),
         [](PartChecker& parts, const Site& site) {
             ControlChecker(parts.context())
                 .checkChecklist(site.part.value(site.kind), site.part, site.path, site.context);
         }},
        {QStringLiteral("link"),
         [](PartChecker& parts, const Site& site) {
             ControlChecker(parts.context()).checkLink(site.part.value(site.kind), site.part, site.path, site.context);
         }},
        {QStringLiteral("section"),
         [](PartChecker& parts, const Site& site) {
             GroupPartChecker(parts).checkSection(site.part.value(site.kind), site.part, site.path, site.depth,
                                                  site.context);
         }},
        {QStringLiteral("list"),
         [](PartChecker& parts, const Site& site) {
             GroupPartChecker(parts).checkListPart(site.part.value(site.kind), site.part, site.path, site.depth,
                                                   site.context);
         }},
        {QStringLiteral("menu"),
         [](PartChecker& parts, const Site& site) {
             GroupPartChecker(parts).checkMenu(site.part.value(site.kind), site.part, site.path, site.context);
         }},
        {QStringLiteral("tabs"),
         [](PartChecker& parts, const Site& site) {
             GroupPartChecker(parts).checkTabs(site.part.value(site.kind), site.part, site.path, site.depth,
                                               site.context);
         }},
        // Rows, columns and grids lay out their children and walk them one level deeper.
        {QStringLiteral("row"), checkContainer},
        {QStringLiteral("column"), checkContainer},
        {QStringLiteral("grid"), checkContainer},
        // Parts that show text and small marks.
        {QStringLiteral("text"), textPart(&TextPartChecker::checkTextual)},
        {QStringLiteral("stat"), textPart(&TextPartChecker::checkTextual)},
        {QStringLiteral("badge"), textPart(&TextPartChecker::checkTextual)},
        {QStringLiteral("icon"), textPart(&TextPartChecker::checkIcon)},
        {QStringLiteral("markdown"), textPart(&TextPartChecker::checkMarkdown)},
        {QStringLiteral("code"), textPart(&TextPartChecker::checkCode)},
        {QStringLiteral("tree"), textPart(&TextPartChecker::checkTree)},
        {QStringLiteral("qr"), textPart(&TextPartChecker::checkQR)},
        {QStringLiteral("divider"), textPart(&TextPartChecker::checkMark)},
        {QStringLiteral("spacer"), textPart(&TextPartChecker::checkMark)},
        // Parts that show pictures and media.
        {QStringLiteral("image"), mediaPart(&MediaPartChecker::checkImage)},
        {QStringLiteral("gallery"), mediaPart(&MediaPartChecker::checkGallery)},
        {QStringLiteral("avatar"), mediaPart(&MediaPartChecker::checkAvatar)},
        {QStringLiteral("message"), mediaPart(&MediaPartChecker::checkMessage)},
        {QStringLiteral("player"), mediaPart(&MediaPartChecker::checkPlayer)},
        // Parts that measure.
        {QStringLiteral("progress"), meterPart(&MeterChecker::checkProgress)},
        {QStringLiteral("gauge"), meterPart(&MeterChecker::checkGauge)},
        {QStringLiteral("timer"), meterPart(&MeterChecker::checkTimer)},
    };
    return checks;
}

PartChecker::PartChecker(CheckContext& context, const KindChecks& kinds)
    : m_context(context),
      m_texts(context),
      m_kinds(kinds)
{}

void PartChecker::checkPart(const JSONValue& part, const MemberPath& path, int depth, const BindingContext& context)
{
    const JSONObject* members =
        m_context.object(part, path, QStringLiteral("a part like { \"text\": \"Hello\" } or { \"column\": [...] }"));
    if (!members)
        return;

    const QStringList kinds = Catalogue::kinds(*members);
    if (kinds.isEmpty()) {
        const KindlessKeys found = kindlessKeys(*members, Catalogue::partKinds());
        m_context.error(path, QStringLiteral("unknown_component"),
                        QStringLiteral("This part has no component kind (keys: ") + quotedList(found.keys)
                            + QStringLiteral(").") + found.suggestion + kindHint,
                        Catalogue::partKinds());
        return;
    }
    if (kinds.size() > 1) {
        m_context.error(path, QStringLiteral("ambiguous_component"),
                        QStringLiteral("This part names several kinds (") + quotedList(kinds)
                            + QStringLiteral("). Use one kind per part; nest parts inside "
                                             "row/column/grid"),
                        Catalogue::partKinds());
        return;
    }

    const QString& kind = kinds.front();
    const QStringList allowed = allowedKeys(kind);
    if (!CheckContext::allowsAll(*members, allowed))
        m_context.unknownKeys(*members, allowed, path, QStringLiteral("a ") + kind);

    static constexpr QStringView common[] = {u"when",         u"grow", u"span",      u"platforms",
                                             u"context_menu", u"drag", u"on_dragged"};
    const auto [when, grow, span, platforms, menu, drag, dragged] = CheckWords::findEach(*members, common);
    if (when)
        m_texts.checkTextOrBinding(*when, MemberPath(path, u"when"), context);
    if (grow)
        m_context.boolean(*grow, MemberPath(path, u"grow"));
    if (span)
        m_context.number(*span, MemberPath(path, u"span"), minSpan, maxSpan, true);

    if (platforms)
        ValueChecker(m_context).checkPlatformList(*platforms, MemberPath(path, u"platforms"));
    if (menu)
        ActionItemChecker(m_context).checkContextMenu(*menu, MemberPath(path, u"context_menu"), context);
    if (drag || dragged)
        ActionItemChecker(m_context).checkDrag(*members, path, context);

    // The kind's own check, for a kind that has a row: a container's layout keys and children,
    // another kind's own options.
    if (const auto check = m_kinds.constFind(kind); check != m_kinds.constEnd())
        (*check)(*this, Site{*members, kind, path, depth, context});
}
} // namespace merrowby
