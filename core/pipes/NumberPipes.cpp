// The number pipes: number, compact, currency, percent, delta, bytes, round, add and times.

#include "core/pipes/Formatters.h"
#include "core/pipes/Icu_p.h"
#include "core/pipes/PipeRoutes_p.h"
#include "core/text/Unicode.h"

#include <unicode/measunit.h>
#include <unicode/rbnf.h>

#include <array>
#include <cmath>

namespace merrowby {

namespace Formatters::detail {

namespace {

namespace number = icu::number;

// The shared starting point: each caller adds its own unit, width and precision, and every such
// call returns a new formatter.
number::LocalizedNumberFormatter formatterFor(const QLocale& locale)
{
    return number::NumberFormatter::withLocale(icuLocale(locale));
}

bool isCurrencyCode(const QString& text)
{
    // Accepts capitals A to Z only, so callers must uppercase the text first.
    return text.size() == 3 && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}

// The locale's word for zero before its name of the byte ("zero bytes"), as a label begins.
QString zeroBytes(const QLocale& locale)
{
    // Formats 0 with the unit's full name, then swaps the digit for the spelled-out word. In
    // English "0 bytes" becomes "zero bytes" and finally "Zero bytes".
    const icu::Locale icu = icuLocale(locale);
    const QString zeroText = formatted(formatterFor(locale)
                                           .unit(icu::MeasureUnit::getByte())
                                           .unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)
                                           .precision(number::Precision::integer()),
                                       0);
    UErrorCode status = U_ZERO_ERROR;
    icu::RuleBasedNumberFormat spellout(icu::URBNF_SPELLOUT, icu, status);
    icu::UnicodeString word;
    // A failed status leaves the word empty, which the check below turns into the text with the
    // digit.
    if (U_SUCCESS(status))
        spellout.format(int32_t(0), word);
    // Zero formatted alone, with the same locale and precision, gives the exact digits to look
    // for, even where the locale doesn't write them as "0".
    const QString zero = formatted(formatterFor(locale).precision(number::Precision::integer()), 0);
    const qsizetype at = zeroText.indexOf(zero);
    if (word.isEmpty() || at < 0)
        return zeroText;
    QString text = zeroText.left(at) + qtText(word) + zeroText.mid(at + zero.size());
    const QString first = locale.toUpper(text.left(1));
    return first + text.mid(1);
}

// Writes the size for both bytesPipe and fileSize. It picks a unit by magnitude, rounds, and moves
// up one unit if the rounding reached 1000.
QString byteText(qint64 count, const QLocale& locale)
{
    if (count == 0)
        return zeroBytes(locale);
    // Converted to double before the sign is dropped, since the lowest qint64 has no positive
    // counterpart.
    const double magnitude = std::fabs(double(count));
    if (magnitude < 1000)
        return formatted(formatterFor(locale)
                             .unit(icu::MeasureUnit::getByte())
                             .unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)
                             .precision(number::Precision::integer()),
                         double(count));
    // File sizes in decimal units: one fraction digit up to megabytes, two from gigabytes. The
    // locale data has no exabyte, so petabytes are the largest unit.
    const std::array<icu::MeasureUnit, 5> units{icu::MeasureUnit::getKilobyte(), icu::MeasureUnit::getMegabyte(),
                                                icu::MeasureUnit::getGigabyte(), icu::MeasureUnit::getTerabyte(),
                                                icu::MeasureUnit::getPetabyte()};
    size_t index = 0;
    double divisor = 1000;
    // Index and divisor move together. For 1500000 one step leads to megabytes and a divisor of
    // 1e6; the loop ends there because the magnitude is below 1e9. The bound on index stops at the
    // last unit.
    while (index + 1 < units.size() && magnitude >= divisor * 1000) {
        ++index;
        divisor *= 1000;
    }
    const int digits = index < 2 ? 1 : 2;
    const double step = std::pow(10.0, digits);
    double shown = std::round(double(count) / divisor * step) / step;
    // Rounding can reach the next unit: 999960 bytes are 999.96 kilobytes, which round to 1000.
    // The step up makes that 0.99996 megabytes, and the formatter's one fraction digit shows it as
    // 1.
    if (std::fabs(shown) >= 1000 && index + 1 < units.size()) {
        ++index;
        divisor *= 1000;
        shown = double(count) / divisor;
    }
    // The digits are chosen from index again because the step above may have moved from megabytes
    // to gigabytes. As a maximum they add no trailing zeros.
    return formatted(formatterFor(locale)
                         .unit(units[index])
                         .unitWidth(UNUM_UNIT_WIDTH_SHORT)
                         .precision(number::Precision::maxFraction(index < 2 ? 1 : 2)),
                     shown);
}

} // namespace

JSONValue numberPipe(const PipeCall& call)
{
    const std::optional<double> value = looseNumber(call.value);
    if (!value)
        return call.value;
    // A given count fixes the fraction digits, so 2.5 with 3 is written with three; without one,
    // decimals writes two at most.
    return decimals(*value, countArgument(call.pipe.args, 0), call.locale);
}

JSONValue compactPipe(const PipeCall& call)
{
    const std::optional<double> value = looseNumber(call.value);
    return value ? JSONValue(compactNumber(*value, call.locale)) : call.value;
}

JSONValue currencyPipe(const PipeCall& call)
{
    const std::optional<double> value = looseNumber(call.value);
    if (!value)
        return call.value;
    const std::vector<PipeArg>& args = call.pipe.args;
    // "full" is recognised in any position, so the code is simply the first argument that isn't
    // "full".
    const auto isFull = [](const PipeArg& arg) {
        const QString* text = arg.stringValue();
        return text && *text == QStringLiteral("full");
    };
    const int places = std::any_of(args.begin(), args.end(), isFull) ? 2 : 0;
    const auto code = std::find_if_not(args.begin(), args.end(), isFull);
    QString currency = QStringLiteral("USD");
    if (code != args.end()) {
        const QString* text = code->stringValue();
        // An argument that can't be a code gives a plain number with the same places, not US
        // dollars; the default holds only when no code is given.
        if (!text || !isCurrencyCode(Unicode::toUpper(*text)))
            return decimals(*value, places, call.locale);
        currency = Unicode::toUpper(*text);
    }
    UErrorCode status = U_ZERO_ERROR;
    // The constructor reads a terminated buffer and copies the code, so the temporary text need
    // only last for this statement.
    const icu::CurrencyUnit unit(icuText(currency).getTerminatedBuffer(), status);
    if (U_FAILURE(status))
        return decimals(*value, places, call.locale);
    return withFraction(formatterFor(call.locale).unit(unit), *value, places);
}

JSONValue percentPipe(const PipeCall& call)
{
    const std::optional<double> value = looseNumber(call.value);
    if (!value)
        return call.value;
    return percentWith(*value, countArgument(call.pipe.args, 0).value_or(1), call.locale);
}

JSONValue deltaPipe(const PipeCall& call)
{
    const std::optional<double> value = looseNumber(call.value);
    if (!value)
        return call.value;
    // The arrow carries the sign, so the percentage is written from the absolute value: -0.12
    // shows a down arrow before the text of 0.12. Zero gets no arrow.
    const QString text = percentWith(std::fabs(*value), countArgument(call.pipe.args, 0).value_or(1), call.locale);
    if (*value > 0)
        return QStringLiteral("\u25B2 ") + text;
    if (*value < 0)
        return QStringLiteral("\u25BC ") + text;
    return text;
}

JSONValue bytesPipe(const PipeCall& call)
{
    const std::optional<double> value = looseNumber(call.value);
    // The limit lies below qint64's maximum of about 9.22e18, so the rounded value always fits the
    // cast.
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= 9e18)
        return call.value;
    return byteText(qint64(std::round(*value)), call.locale);
}

JSONValue roundPipe(const PipeCall& call)
{
    const std::optional<double> value = decimalNumber(call.value);
    if (!value)
        return call.value;
    const std::optional<int> digits = countArgument(call.pipe.args, 0);
    // Without a count the factor is 1, which rounds to a whole number. With 2 it is 100: 2.71828
    // becomes 271.828, then 272, then 2.72. Counts above 10 act as 10.
    const double factor = std::pow(10.0, std::min(digits.value_or(0), 10));
    const double result = std::round(*value * factor) / factor;
    // A number too large to scale is already whole; an overflow never becomes a value.
    if (!std::isfinite(result))
        return std::isfinite(*value) ? JSONValue(*value) : call.value;
    return result;
}

JSONValue addPipe(const PipeCall& call)
{
    const std::optional<double> value = looseNumber(call.value);
    // A missing or unreadable addend leaves the value unchanged, unlike timesPipe, which gives
    // null when its factor is missing or unreadable.
    if (!value || call.pipe.args.empty())
        return call.value;
    const std::optional<double> addend = decimalNumber(call.pipe.args.front().asJSON());
    if (!addend)
        return call.value;
    const double sum = *value + *addend;
    // An overflowing sum leaves the value as it was rather than give an infinity.
    return std::isfinite(sum) ? JSONValue(sum) : call.value;
}

JSONValue timesPipe(const PipeCall& call)
{
    const std::optional<double> value = looseNumber(call.value);
    if (!value)
        return call.value;
    if (call.pipe.args.empty())
        return JSONValue();
    const std::optional<double> factor = decimalNumber(call.pipe.args.front().asJSON());
    if (!factor)
        return JSONValue();
    const double product = *value * *factor;
    // An overflowing product gives null, where addPipe would keep the original value.
    return std::isfinite(product) ? JSONValue(product) : JSONValue();
}

} // namespace Formatters::detail

// Gives code outside the pipes the same wording as bytesPipe; a qint64 is already whole and in
// range, so it needs none of that pipe's checks.
QString Formatters::fileSize(qint64 count, const QLocale& locale)
{
    return detail::byteText(count, locale);
}

} // namespace merrowby
