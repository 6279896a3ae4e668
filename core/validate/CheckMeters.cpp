// Progress, gauge and timer parts.

#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckMeters_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::indexed;
using CheckWords::joinPath;

namespace {

// Checks the parts that measure something: progress, gauge and timer. Each method takes the part's
// main value first, then its optional keys, and finishes with the rules that tie keys together,
// such as a breakdown ruling out split. Written numbers can be compared with their limits here,
// while bindings are only checked as bindings, since their values aren't known yet. Findings go to
// the shared context and don't stop the method, so one part can report several.
constexpr double minSplit = 2;
constexpr double maxSplit = 50;

// Takes the pointer straight from find, so a missing key is simply no match. Only the written text
// is compared: a value of "$style" matches neither "line" nor "segmented".
bool isText(const JSONValue* value, const char* text)
{
    return value && value->stringValue() == QString::fromLatin1(text);
}

} // namespace

MeterChecker::MeterChecker(CheckContext& context)
    : m_context(context),
      m_texts(context),
      m_values(context),
      m_breakdowns(context)
{}

// The type of the main value picks the form: a list is a breakdown, anything else a single value.
// That choice is kept in breakdown, because split and from are both refused beside a list.
void MeterChecker::checkProgress(const PartChecker::Site& site)
{
    const JSONObject& part = site.part;
    const auto at = [&](QStringView key) { return CheckWords::MemberPath(site.path, key); };
    // Looked up without copying the key.
    const auto find = [&](QStringView key) { return part.find(QString::fromRawData(key.data(), key.size())); };
    const JSONValue value = part.value(site.kind);
    const MemberPath mainPath(site.path, site.kind);
    const JSONArray* breakdown = value.arrayValue();
    const JSONValue* split = find(u"split");

    if (breakdown) {
        // Each piece gets its own path, so a finding points at the piece and not at the whole
        // list.
        for (size_t i = 0; i < breakdown->size(); ++i)
            m_breakdowns.checkBreakdownItem((*breakdown)[i], MemberPath::element(mainPath, i), site.context);
        if (split)
            m_context.error(at(u"split"), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'split' cuts one value into equal pieces; a breakdown (a list in "
                                           "'progress') already has its own parts"));
    } else if (!value.isNull()) {
        // A null value skips this check and gets no finding here.
        m_texts.checkTextOrBinding(value, mainPath, site.context);
    }

    if (const JSONValue* label = find(u"label"))
        m_texts.checkTextOrBinding(*label, at(u"label"), site.context);
    if (const JSONValue* tone = find(u"tone"))
        m_texts.oneOfOrBinding(*tone, Catalogue::tones(), at(u"tone"), site.context);
    const JSONValue* style = find(u"style");
    if (style)
        m_context.oneOf(*style, Catalogue::progressStyles(), at(u"style"));
    if (const JSONValue* size = find(u"size"))
        m_texts.oneOfOrBinding(*size, Catalogue::sizes(), at(u"size"), site.context);
    if (const JSONValue* scale = find(u"scale"))
        m_breakdowns.checkScale(*scale, at(u"scale"), site.context);

    // percent takes three forms: true, false or text that starts with $. So "$show" is checked as
    // a binding, while "50%" and the number 1 are both invalid_value.
    if (const JSONValue* percent = find(u"percent")) {
        const std::optional<QString> text = percent->stringValue();
        if (text && text->startsWith(u'$'))
            m_texts.checkTextOrBinding(*percent, at(u"percent"), site.context);
        else if (!percent->isBool())
            m_context.error(at(u"percent"), QStringLiteral("invalid_value"),
                            QStringLiteral("'percent' is true, false or a binding"));
    }

    if (split) {
        // Only a written number can be held to the range: 2 and 50 pass, 1 and 51 don't.
        // Everything else goes to the check for numbers or bindings, which also gets values of the
        // wrong type.
        if (split->isNumber())
            m_context.number(*split, at(u"split"), minSplit, maxSplit, true);
        else
            m_values.checkNumberOrBinding(*split, at(u"split"), site.context);
        if (isText(style, "segmented"))
            m_context.error(at(u"split"), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'split' is for a bar or a ring; a segmented bar is already in ticks"),
                            QStringList{QStringLiteral("bar"), QStringLiteral("ring")});
    }

    const JSONValue* max = find(u"max");
    if (max) {
        m_values.checkNumberOrBinding(*max, at(u"max"), site.context);
        // Zero is refused along with negative numbers, because the pieces are shares of this
        // whole. A bound max has no number to compare yet and passes this test.
        if (const std::optional<double> whole = max->numberValue(); whole && *whole <= 0)
            m_context.error(at(u"max"), QStringLiteral("out_of_range"),
                            QStringLiteral("'max' is the whole of a breakdown, so it must be above 0"));
    }

    // from and a breakdown exclude each other, and so do from and max. With a breakdown only from
    // is reported, since max does belong to a breakdown; with a single value it is max that has to
    // go.
    if (const JSONValue* from = find(u"from")) {
        if (breakdown) {
            m_context.error(at(u"from"), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'from' fills the bar between two times, so 'progress' is then the end "
                                           "time (like \"$ends_at\"), not a breakdown"));
        } else {
            // A plain number is taken as a moment as it stands; only other values need the text or
            // binding check.
            if (!from->isNumber())
                m_texts.checkTextOrBinding(*from, at(u"from"), site.context);
            if (max)
                m_context.error(at(u"max"), QStringLiteral("not_for_this_kind"),
                                QStringLiteral("'max' is for a breakdown; with 'from' the bar fills between two "
                                               "times"));
        }
    }
}

void MeterChecker::checkGauge(const PartChecker::Site& site)
{
    const JSONObject& part = site.part;
    const auto at = [&](QStringView key) { return CheckWords::MemberPath(site.path, key); };
    // Looked up without copying the key.
    const auto find = [&](QStringView key) { return part.find(QString::fromRawData(key.data(), key.size())); };

    m_texts.checkTextOrBinding(part.value(site.kind), MemberPath(site.path, site.kind), site.context);
    const JSONValue* min = find(u"min");
    const JSONValue* max = find(u"max");
    if (min)
        m_values.checkNumberOrBinding(*min, at(u"min"), site.context);
    if (max)
        m_values.checkNumberOrBinding(*max, at(u"max"), site.context);
    // Compared only when both ends are written numbers. The negated less-than also catches equal
    // ends: 0 and 100 pass, 5 and 5 don't.
    if (min && max && min->isNumber() && max->isNumber() && !(*min->numberValue() < *max->numberValue()))
        m_context.error(at(u"max"), QStringLiteral("invalid_value"), QStringLiteral("'max' must be above 'min'"));

    if (const JSONValue* label = find(u"label"))
        m_texts.checkTextOrBinding(*label, at(u"label"), site.context);
    if (const JSONValue* tone = find(u"tone"))
        m_texts.oneOfOrBinding(*tone, Catalogue::tones(), at(u"tone"), site.context);
    if (const JSONValue* size = find(u"size"))
        m_texts.oneOfOrBinding(*size, Catalogue::sizes(), at(u"size"), site.context);
    const JSONValue* style = find(u"style");
    if (style)
        m_context.oneOf(*style, Catalogue::gaugeStyles(), at(u"style"));
    if (const JSONValue* scale = find(u"scale"))
        m_breakdowns.checkScale(*scale, at(u"scale"), site.context);
    if (const JSONValue* unit = find(u"unit"))
        m_texts.checkTextOrBinding(*unit, at(u"unit"), site.context);

    // No style, or a style other than line, leaves this false, so band is then refused while
    // scale, size and unit are allowed.
    const bool line = isText(style, "line");
    if (line) {
        for (QStringView key : {u"scale", u"size", u"unit"}) {
            if (find(key))
                m_context.error(joinPath(site.path, key.toString()), QStringLiteral("not_for_this_kind"),
                                u'\'' + key.toString()
                                    + QStringLiteral("' is for the arc and tick gauges; a line gauge is a dot on a "
                                                     "track coloured by 'tone'"),
                                QStringList{QStringLiteral("arc"), QStringLiteral("ticks")});
        }
    }
    // band is still checked for its form when the gauge isn't a line, so both findings can appear
    // in one go.
    if (const JSONValue* band = find(u"band")) {
        if (!line)
            m_context.error(at(u"band"), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'band' marks a stretch of a line gauge's track; add \"style\": \"line\""),
                            QStringList{QStringLiteral("line")});
        const JSONArray* ends = band->arrayValue();
        // A binding for the whole band is not an array, so "$band" is refused; only the ends
        // inside the list may be bound. The ends are not compared with each other, because [22, 6]
        // is a valid band that wraps round the end.
        if (ends && ends->size() == 2) {
            // The two ends are found at band.0 and band.1.
            m_values.checkNumberOrBinding((*ends)[0], joinPath(at(u"band"), QStringLiteral("0")), site.context);
            m_values.checkNumberOrBinding((*ends)[1], joinPath(at(u"band"), QStringLiteral("1")), site.context);
        } else {
            m_context.error(at(u"band"), QStringLiteral("invalid_value"),
                            QStringLiteral("'band' is two numbers or bindings, [from, to], e.g. [9, 18] on a day "
                                           "from 0 to 24. A from above to wraps round the end (night: [22, 6])"));
        }
    }
}

// Checks the moment and the display words, then hands on_end over with the whole part, because
// that rule depends on mode as well.
void MeterChecker::checkTimer(const PartChecker::Site& site)
{
    const JSONObject& part = site.part;
    const auto at = [&](QStringView key) { return CheckWords::MemberPath(site.path, key); };
    // Looked up without copying the key.
    const auto find = [&](QStringView key) { return part.find(QString::fromRawData(key.data(), key.size())); };

    const JSONValue moment = part.value(site.kind);
    // A number is accepted as the moment without further checks.
    if (!moment.isNumber())
        m_texts.checkTextOrBinding(moment, MemberPath(site.path, site.kind), site.context);
    if (const JSONValue* mode = find(u"mode"))
        m_context.oneOf(*mode, Catalogue::timerModes(), at(u"mode"));
    if (const JSONValue* format = find(u"format"))
        m_context.oneOf(*format, Catalogue::timerFormats(), at(u"format"));
    if (const JSONValue* tone = find(u"tone"))
        m_texts.oneOfOrBinding(*tone, Catalogue::tones(), at(u"tone"), site.context);
    if (const JSONValue* size = find(u"size"))
        m_texts.oneOfOrBinding(*size, Catalogue::bigSizes(), at(u"size"), site.context);
    // Only the template flag is passed on, as an on_end action takes no bound arguments.
    if (const JSONValue* onEnd = find(u"on_end"))
        m_values.checkOnEnd(*onEnd, at(u"on_end"), part, site.context.inTemplate);
}
} // namespace merrowby
