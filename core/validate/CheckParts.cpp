#include "core/catalogue/Catalogue.h"
#include "core/catalogue/PartKinds.h"
#include "core/text/Unicode.h"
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
#include "core/validate/CheckParts_p.h"
#include "core/validate/CheckTextParts_p.h"
#include "core/validate/CheckValues_p.h"
#include "core/validate/CheckWords_p.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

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

// The keys each kind takes, its kind key first, by the kind's place in partKinds(); indexed once.
const WordIndex& allowedKeys(int place)
{
    static const std::vector<WordIndex> byPlace = [] {
        std::vector<WordIndex> lists;
        for (const QString& kind : Catalogue::partKinds()) {
            const bool container = Catalogue::containers().contains(kind);
            lists.emplace_back(QStringList{kind}
                               + (container ? Catalogue::containerProps() : Catalogue::components()).value(kind)
                               + Catalogue::commonPartProps());
        }
        return lists;
    }();
    return byPlace[size_t(place)];
}

// The keys a part may hold, of any kind, indexed once, so that one pass over a part's members
// finds its kind, whether its kind takes all its keys, and the options every part takes.
struct PartKeys {
    static constexpr std::size_t commonCount = 7;

    // Hashed: the index of every key of every kind is too long to tell its words apart in turn.
    QHash<QString, qsizetype> keys;
    std::vector<int> kindOf;                       // by key: the kind the key names, or -1
    std::vector<std::vector<bool>> takes;          // by kind, then key: whether the kind takes it
    std::vector<bool> boolIsOption;                // by kind
    std::array<qsizetype, commonCount> commonKeys; // the places of the options every part takes
};

const PartKeys& partKeys(const QStringView (&common)[PartKeys::commonCount])
{
    static const PartKeys made = [&] {
        PartKeys keys;
        const QStringList& kinds = Catalogue::partKinds();
        QStringList words = kinds;
        for (int place = 0; place < kinds.size(); ++place)
            for (const QString& key : allowedKeys(place).words())
                if (!words.contains(key))
                    words.append(key);
        for (QStringView key : common)
            if (!words.contains(key))
                words.append(key.toString());
        for (qsizetype at = 0; at < words.size(); ++at)
            if (!keys.keys.contains(words[at]))
                keys.keys.insert(words[at], at);
        keys.kindOf.assign(size_t(words.size()), -1);
        for (int place = 0; place < kinds.size(); ++place) {
            keys.kindOf[size_t(place)] = place;
            std::vector<bool> taken(size_t(words.size()), false);
            for (const QString& key : allowedKeys(place).words())
                taken[size_t(keys.keys.value(key))] = true;
            keys.takes.push_back(std::move(taken));
            keys.boolIsOption.push_back(PartKinds::find(kinds[place])->boolIsOption);
        }
        for (std::size_t k = 0; k < PartKeys::commonCount; ++k)
            keys.commonKeys[k] = keys.keys.value(common[k].toString());
        return keys;
    }();
    return made;
}

using Site = PartChecker::Site;

void checkContainer(PartChecker& parts, const Site& site)
{
    LayoutChecker(parts).checkContainer(site.part.value(site.kind), site.kind, site.part, site.path, site.depth,
                                        site.context);
}

// A check that is a member of a checker made per part from the context.
template <class Checker>
PartChecker::KindCheck member(void (Checker::*check)(const Site&))
{
    return [check](PartChecker& parts, const Site& site) { (Checker(parts.context()).*check)(site); };
}

// The check of each PartCheck, each in a file of its own; none for a kind with the walk's
// checks alone.
PartChecker::KindCheck checkOf(PartCheck check)
{
    switch (check) {
    case PartCheck::None:
        return {};
    // Rows, columns and grids lay out their children and walk them one level deeper.
    case PartCheck::Container:
        return checkContainer;
    // Parts that show text and small marks.
    case PartCheck::Textual:
        return member(&TextPartChecker::checkTextual);
    case PartCheck::Icon:
        return member(&TextPartChecker::checkIcon);
    case PartCheck::Markdown:
        return member(&TextPartChecker::checkMarkdown);
    case PartCheck::Code:
        return member(&TextPartChecker::checkCode);
    case PartCheck::Tree:
        return member(&TextPartChecker::checkTree);
    case PartCheck::QR:
        return member(&TextPartChecker::checkQR);
    case PartCheck::Mark:
        return member(&TextPartChecker::checkMark);
    // Parts that show pictures and media.
    case PartCheck::Image:
        return member(&MediaPartChecker::checkImage);
    case PartCheck::Gallery:
        return member(&MediaPartChecker::checkGallery);
    case PartCheck::Avatar:
        return member(&MediaPartChecker::checkAvatar);
    case PartCheck::Message:
        return member(&MediaPartChecker::checkMessage);
    case PartCheck::Player:
        return member(&MediaPartChecker::checkPlayer);
    // Parts that measure.
    case PartCheck::Progress:
        return member(&MeterChecker::checkProgress);
    case PartCheck::Gauge:
        return member(&MeterChecker::checkGauge);
    case PartCheck::Timer:
        return member(&MeterChecker::checkTimer);
    // Data parts and fields.
    case PartCheck::Heatmap:
        return [](PartChecker& parts, const Site& site) {
            DataPartChecker(parts.context())
                .checkHeatmap(site.part.value(site.kind), site.part, site.path, site.context);
        };
    case PartCheck::Calendar:
        return [](PartChecker& parts, const Site& site) {
            DataPartChecker(parts.context())
                .checkCalendar(site.part.value(site.kind), site.part, site.path, site.context);
        };
    case PartCheck::Steps:
        return [](PartChecker& parts, const Site& site) {
            DataPartChecker(parts.context()).checkSteps(site.part.value(site.kind), site.part, site.path, site.context);
        };
    case PartCheck::Map:
        return [](PartChecker& parts, const Site& site) {
            DataPartChecker(parts.context()).checkMap(site.part.value(site.kind), site.part, site.path, site.context);
        };
    case PartCheck::Chart:
        return [](PartChecker& parts, const Site& site) {
            DataPartChecker(parts.context()).checkChart(site.part.value(site.kind), site.part, site.path, site.context);
        };
    case PartCheck::Table:
        return [](PartChecker& parts, const Site& site) {
            DataPartChecker(parts.context()).checkTable(site.part.value(site.kind), site.part, site.path, site.context);
        };
    case PartCheck::Field:
        return [](PartChecker& parts, const Site& site) {
            FieldChecker(parts.context()).checkField(site.part.value(site.kind), site.part, site.path, site.context);
        };
    // Controls.
    case PartCheck::Button:
        return [](PartChecker& parts, const Site& site) {
            ControlChecker(parts.context())
                .checkButtonPart(parts, site.part.value(site.kind), site.part, site.path, site.depth, site.context);
        };
    case PartCheck::Cell:
        return [](PartChecker& parts, const Site& site) {
            ControlChecker(parts.context())
                .checkCell(parts, site.part.value(site.kind), site.part, site.path, site.depth, site.context);
        };
    case PartCheck::Checklist:
        return [](PartChecker& parts, const Site& site) {
            ControlChecker(parts.context())
                .checkChecklist(site.part.value(site.kind), site.part, site.path, site.context);
        };
    case PartCheck::Link:
        return [](PartChecker& parts, const Site& site) {
            ControlChecker(parts.context()).checkLink(site.part.value(site.kind), site.part, site.path, site.context);
        };
    // Groups: sections, list items and tabs walk their children one level deeper.
    case PartCheck::Section:
        return [](PartChecker& parts, const Site& site) {
            GroupPartChecker(parts).checkSection(site.part.value(site.kind), site.part, site.path, site.depth,
                                                 site.context);
        };
    case PartCheck::List:
        return [](PartChecker& parts, const Site& site) {
            GroupPartChecker(parts).checkListPart(site.part.value(site.kind), site.part, site.path, site.depth,
                                                  site.context);
        };
    case PartCheck::Menu:
        return [](PartChecker& parts, const Site& site) {
            GroupPartChecker(parts).checkMenu(site.part.value(site.kind), site.part, site.path, site.context);
        };
    case PartCheck::Tabs:
        return [](PartChecker& parts, const Site& site) {
            GroupPartChecker(parts).checkTabs(site.part.value(site.kind), site.part, site.path, site.depth,
                                              site.context);
        };
    case PartCheck::Drop:
        return [](PartChecker& parts, const Site& site) {
            DropZoneChecker(parts.context())
                .checkDropZone(site.part.value(site.kind), site.part, site.path, site.context);
        };
    case PartCheck::Canvas:
        return [](PartChecker& parts, const Site& site) {
            CanvasChecker(parts.context()).checkCanvas(site.part.value(site.kind), site.part, site.path, site.context);
        };
    }
    return {};
}

} // namespace

const PartChecker::KindChecks& PartChecker::kindChecks()
{
    // One row per part kind whose row names a check of its own.
    static const KindChecks checks = [] {
        KindChecks rows;
        for (const PartKind& kind : PartKinds::all())
            if (KindCheck check = checkOf(kind.check))
                rows.insert(kind.name, std::move(check));
        return rows;
    }();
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

    static constexpr QStringView common[] = {u"when",         u"grow", u"span",      u"platforms",
                                             u"context_menu", u"drag", u"on_dragged"};
    // One pass over the members, each key looked up once: a part names its kind with one of its
    // keys nearly always, and a kind that is no other kind's option (a bool under "markdown" is a
    // text's option) is that part's kind. Anything else, and a key of other characters, is left
    // to the catalogue's own reading.
    const PartKeys& keys = partKeys(common);
    bool plain = true;
    bool known = true;
    int named = -1;
    int namings = 0;
    const JSONValue* namingValue = nullptr;
    std::array<const JSONValue*, PartKeys::commonCount> options{};
    QVarLengthArray<qsizetype, 8> places;
    for (const JSONObject::Member& member : *members) {
        const qsizetype at = keys.keys.value(member.key, -1);
        if (at < 0) {
            plain = plain && Unicode::isAscii(member.key);
            known = false;
            continue;
        }
        places.append(at);
        if (const int kind = keys.kindOf[size_t(at)]; kind >= 0) {
            named = kind;
            namingValue = &member.value;
            ++namings;
        }
        for (std::size_t k = 0; k < PartKeys::commonCount; ++k)
            if (keys.commonKeys[k] == at)
                options[k] = &member.value;
    }
    const bool oneKind = plain && namings == 1 && !(keys.boolIsOption[size_t(named)] && namingValue->isBool());
    const Catalogue::KindPlaces kinds = oneKind ? Catalogue::KindPlaces{named} : Catalogue::kindPlaces(*members);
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
                        QStringLiteral("This part names several kinds (") + quotedList(Catalogue::kinds(*members))
                            + QStringLiteral("). Use one kind per part; nest parts inside "
                                             "row/column/grid"),
                        Catalogue::partKinds());
        return;
    }

    const int place = kinds.front();
    const QString& kind = Catalogue::partKinds()[place];
    const WordIndex& allowed = allowedKeys(place);
    const std::vector<bool>& takes = keys.takes[size_t(place)];
    const bool allTaken =
        plain && known ? std::all_of(places.begin(), places.end(), [&](qsizetype at) { return takes[size_t(at)]; })
                       : CheckContext::allowsAll(*members, allowed);
    if (!allTaken)
        m_context.unknownKeys(*members, allowed.words(), path, QStringLiteral("a ") + kind);

    if (!plain)
        CheckWords::findEach(*members, common, std::size(common), options.data());
    const auto [when, grow, span, platforms, menu, drag, dragged] = options;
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
    if (const KindCheck* check = m_kinds.at(place))
        (*check)(*this, Site{*members, kind, path, depth, context});
}
} // namespace merrowby
