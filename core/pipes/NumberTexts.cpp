// The decimals, compact and duration texts behind the number and time pipes.

#include "core/pipes/DecimalText_p.h"
#include "core/pipes/Formatters.h"
#include "core/pipes/Icu_p.h"
#include "core/pipes/ThreadKept_p.h"

#include <QPair>
#include <unicode/listformatter.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/uchar.h>

#include <array>
#include <cmath>
#include <memory>

namespace merrowby {

namespace Formatters {

namespace detail {

namespace number = icu::number;

QString formatted(const number::LocalizedNumberFormatter& formatter, double value)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    return U_SUCCESS(status) ? qtText(text) : JSONValue::numberText(value);
}

QString withFraction(const number::LocalizedNumberFormatter& formatter, double value, int places)
{
    const int written = std::min(places, icuMaxFraction);
    QString text = formatted(formatter.precision(number::Precision::fixedFraction(written)), value);
    if (places <= written || !std::isfinite(value))
        return text;
    // Past ICU's limit every digit of a double is a zero: repeat the locale's last digit.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (u_isdigit(text[i].unicode())) {
            text.insert(i + 1, QString(places - written, text[i]));
            break;
        }
    }
    return text;
}

} // namespace detail

using detail::icuLocale;
namespace number = icu::number;

namespace {

// The decimal formatter of a locale and a count of fraction digits (none: up to 2), kept per
// thread with the quick writer of its plain texts when it has one. ICU compiles a formatter only
// after a few uses and reads the locale data on every use before that, so one made afresh for
// each value costs tens of times more than one kept.
struct DecimalFormatter {
    number::LocalizedNumberFormatter icu;
    std::optional<detail::DecimalText> quick;
};

const DecimalFormatter& decimalFormatter(const QLocale& locale, std::optional<int> places)
{
    thread_local detail::ThreadKept<QPair<QLocale, int>, DecimalFormatter> formatters;
    return formatters.get({locale, places.value_or(-1)}, [&] {
        const int minFraction = places.value_or(0);
        const int maxFraction = places.value_or(2);
        DecimalFormatter formatter{number::NumberFormatter::withLocale(icuLocale(locale))
                                       .precision(number::Precision::minMaxFraction(minFraction, maxFraction)),
                                   std::nullopt};
        formatter.quick = detail::DecimalText::learn(formatter.icu, minFraction, maxFraction);
        return formatter;
    });
}

} // namespace

QString decimals(double value, std::optional<int> places, const QLocale& locale)
{
    if (places && *places > detail::icuMaxFraction)
        return detail::withFraction(number::NumberFormatter::withLocale(icuLocale(locale)), value, *places);
    const DecimalFormatter& formatter = decimalFormatter(locale, places);
    if (formatter.quick) {
        if (std::optional<QString> text = formatter.quick->write(value))
            return std::move(*text);
    }
    return detail::formatted(formatter.icu, value);
}

QString compactNumber(double value, const QLocale& locale)
{
    struct Row {
        double divisor;
        const char16_t* suffix;
    };
    static constexpr std::array<Row, 5> rows{{{1, u""}, {1e3, u"k"}, {1e6, u"M"}, {1e9, u"B"}, {1e12, u"T"}}};
    const double magnitude = std::fabs(value);
    size_t row = 0;
    while (row + 1 < rows.size() && magnitude >= rows[row + 1].divisor)
        ++row;
    const auto scaled = [&](size_t r) { return std::round(value / rows[r].divisor * 10) / 10; };
    double shown = scaled(row);
    if (std::fabs(shown) >= 1000 && row + 1 < rows.size()) {
        ++row;
        shown = scaled(row);
    }
    const number::LocalizedNumberFormatter formatter =
        number::NumberFormatter::withLocale(icuLocale(locale)).precision(number::Precision::minMaxFraction(0, 1));
    return detail::formatted(formatter, shown) + QString::fromUtf16(rows[row].suffix);
}

namespace {

// The narrow formatters of days, hours, minutes and seconds and the list of units joining them,
// a thread's for each locale.
struct DurationFormat {
    std::array<number::LocalizedNumberFormatter, 4> units;
    std::unique_ptr<icu::ListFormatter> list;
};

constexpr std::array<double, 4> durationUnits{86400, 3600, 60, 1};

const DurationFormat& durationFormat(const QLocale& locale)
{
    thread_local detail::ThreadKept<QLocale, DurationFormat> formats;
    return formats.get(locale, [&] {
        const icu::Locale icu = icuLocale(locale);
        const number::LocalizedNumberFormatter narrow =
            number::NumberFormatter::withLocale(icu).unitWidth(UNUM_UNIT_WIDTH_NARROW);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::ListFormatter> list(
            icu::ListFormatter::createInstance(icu, ULISTFMT_TYPE_UNITS, ULISTFMT_WIDTH_NARROW, status));
        return DurationFormat{{narrow.unit(icu::MeasureUnit::getDay()), narrow.unit(icu::MeasureUnit::getHour()),
                               narrow.unit(icu::MeasureUnit::getMinute()), narrow.unit(icu::MeasureUnit::getSecond())},
                              U_SUCCESS(status) ? std::move(list) : nullptr};
    });
}

} // namespace

QString durationText(double seconds, const QLocale& locale)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9e15)
        return JSONValue::numberText(seconds);
    double rest = std::round(std::fabs(seconds));
    const DurationFormat& format = durationFormat(locale);
    // The two largest units that aren't zero; what lies below the second is left out.
    std::vector<icu::UnicodeString> parts;
    for (size_t unit = 0; unit < durationUnits.size(); ++unit) {
        const double count = std::floor(rest / durationUnits[unit]);
        rest -= count * durationUnits[unit];
        if (count > 0 && parts.size() < 2)
            parts.push_back(detail::icuText(detail::formatted(format.units[unit], count)));
    }
    if (parts.empty())
        parts.push_back(detail::icuText(detail::formatted(format.units.back(), 0)));
    QString text;
    if (format.list) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString joined;
        format.list->format(parts.data(), int32_t(parts.size()), joined, status);
        if (U_SUCCESS(status))
            text = detail::qtText(joined);
    }
    if (text.isEmpty()) {
        QStringList pieces;
        for (const icu::UnicodeString& part : parts)
            pieces.append(detail::qtText(part));
        text = pieces.join(u' ');
    }
    return seconds < 0 ? u'-' + text : text;
}

QString listText(const QStringList& texts, const QLocale& locale)
{
    if (texts.size() < 2)
        return texts.value(0);
    // Made once per thread and locale, as the duration's list is.
    thread_local detail::ThreadKept<QLocale, std::unique_ptr<icu::ListFormatter>> lists;
    const std::unique_ptr<icu::ListFormatter>& list = lists.get(locale, [&] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::ListFormatter> made(
            icu::ListFormatter::createInstance(icuLocale(locale), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    });
    if (list) {
        std::vector<icu::UnicodeString> parts;
        for (const QString& text : texts)
            parts.push_back(detail::icuText(text));
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString joined;
        list->format(parts.data(), int32_t(parts.size()), joined, status);
        if (U_SUCCESS(status))
            return detail::qtText(joined);
    }
    return texts.join(QStringLiteral(", "));
}

} // namespace Formatters
} // namespace merrowby
