#include "core/pipes/DecimalText_p.h"
#include "core/pipes/Icu_p.h"

#include <gtest/gtest.h>

#include <random>

namespace merrowby {

using Formatters::detail::DecimalText;

TEST(DecimalText, WritesWhatIcuWritesWhereverItIsUsed)
{
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-8, 15);
    std::uniform_int_distribution<int> cents(-200000, 200000);
    std::vector<double> values;
    for (int i = 0; i < 1500; ++i) {
        values.push_back(mantissa(random) * std::pow(10, exponent(random)));
        values.push_back(cents(random) / 1000.0); // ties at every place
    }
    int learned = 0;
    for (const char* tag : {"en-US", "de-DE", "fr-FR", "tr-TR", "es-ES", "pl-PL", "de-CH", "hi-IN", "ar-EG", "fa-IR",
                            "he-IL", "sv-SE", "en-IN", "pt-BR"}) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
        for (const auto& [minFraction, maxFraction] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 2}}) {
            SCOPED_TRACE(QStringLiteral("%1 %2..%3").arg(tag).arg(minFraction).arg(maxFraction).toStdString());
            const icu::number::LocalizedNumberFormatter formatter =
                icu::number::NumberFormatter::withLocale(locale).precision(
                    icu::number::Precision::minMaxFraction(minFraction, maxFraction));
            const std::optional<DecimalText> writer = DecimalText::learn(formatter, minFraction, maxFraction);
            if (!writer)
                continue;
            ++learned;
            int wrong = 0;
            for (const double value : values) {
                const std::optional<QString> text = writer->write(value);
                if (text && *text != Formatters::detail::formatted(formatter, value) && ++wrong <= 3)
                    ADD_FAILURE() << value << ": " << text->toStdString() << " beside ICU's "
                                  << Formatters::detail::formatted(formatter, value).toStdString();
            }
        }
    }
    // The common locales take the quick path; others (Arabic digits, Indian grouping) may not.
    EXPECT_GE(learned, 40);
    UErrorCode status = U_ZERO_ERROR;
    const icu::number::LocalizedNumberFormatter english =
        icu::number::NumberFormatter::withLocale(icu::Locale::forLanguageTag("en-US", status))
            .precision(icu::number::Precision::minMaxFraction(2, 2));
    const std::optional<DecimalText> writer = DecimalText::learn(english, 2, 2);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->write(-1234567.125), "-1,234,567.12");
    EXPECT_EQ(writer->write(std::nan("")), std::nullopt);
    EXPECT_EQ(writer->write(1e15), std::nullopt);
}

} // namespace merrowby
