#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/DisplayFonts_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PosterLook.h"
#include "core/cards/TimerPart_p.h"
#include "core/cards/WidgetParts_p.h"
#include "core/time/TimeMath.h"
#include "core/view/View.h"

namespace merrowby {

using view::Color;
using view::Font;
using view::View;

namespace {

bool isBig(const std::optional<QString>& size)
{
    return size == QStringLiteral("xxl") || size == QStringLiteral("fill");
}

Font timerFont(const std::optional<QString>& size, bool tall, const view::Environment& env)
{
    if (env.value<PosterLook>(CardEnvironment::poster)) {
        if (std::optional<Font> display = Design::displayFont(size, false, tall))
            return display->withMonospacedDigits();
    }
    if (size == QStringLiteral("fill"))
        return Font::system(tall ? Design::fillTallSize : Design::fillSize, view::Weight::semibold)
            .withMonospacedDigits();
    return Design::sizeFont(size, Design::scaled(view::TextStyle::Body)).withMonospacedDigits();
}

} // namespace

TimerPart::Reading TimerPart::read(const JSONObject& part, const Scope& scope)
{
    Reading reading;
    reading.date = TimeMath::date(PartValues::evaluated(part, QStringLiteral("timer"), scope), scope.timeZone);
    reading.countsDown = PartValues::text(part, QStringLiteral("mode"), scope) == QStringLiteral("until");
    reading.format = PartValues::text(part, QStringLiteral("format"), scope).value_or(QStringLiteral("clock"));
    reading.size = PartValues::text(part, QStringLiteral("size"), scope);
    reading.tone = PartValues::text(part, QStringLiteral("tone"), scope);
    return reading;
}

QString TimerPart::text(const Reading& reading, Instant now)
{
    if (!reading.date)
        return QStringLiteral("–");
    const QString mode = reading.countsDown ? QStringLiteral("until") : QStringLiteral("since");
    return TimeMath::timerText(TimeMath::timerSeconds(*reading.date, now, mode), reading.format);
}

QString TimerPart::spoken(const Reading& reading, Instant now)
{
    return text(reading, now) + (reading.countsDown ? QStringLiteral(" left") : QStringLiteral(" ago"));
}

view::ScheduleStep TimerPart::everySecond(const QDateTime& now)
{
    TimeMath::Ticks::Entries ticks = TimeMath::Ticks{}.entries(Instants::fromDateTime(now));
    const std::optional<Instant> draw = ticks.next();
    const std::optional<Instant> next = ticks.next();
    if (!draw || !next)
        return {now, std::nullopt};
    return {Instants::toDateTime(*draw), Instants::toDateTime(*next)};
}

double TimerPart::minimumScale(const std::optional<QString>& size, bool tall)
{
    if (size == QStringLiteral("fill"))
        return Design::fillMinimumSize / (tall ? Design::fillTallSize : Design::fillSize);
    return size == QStringLiteral("xxl") ? 0.3 : 1;
}

View TimerPart::body() const
{
    const Reading reading = read(part, context.scope);
    const bool tall = context.fillsTall;
    const FillSize fill{reading.size == QStringLiteral("fill"), tall};
    const std::optional<Color> accent = context.accent;
    const bool inWidget = context.inWidget;
    const QDateTime snapshot = context.scope.now;

    return view::build([reading, tall, fill, accent, inWidget, snapshot](view::BuildScope& scope) {
        const view::Environment& env = scope.environment();
        const Font font = timerFont(reading.size, tall, env);
        if (!reading.date)
            return fill.body(view::text(QStringLiteral("–")).font(font).foreground(Color::secondary()));
        const Color ink = Design::toneInk(reading.tone, accent, env.colorScheme).value_or(Color::primary());
        const double shrink = minimumScale(reading.size, tall);
        const std::optional<int> lines = isBig(reading.size) ? std::optional(1) : std::nullopt;
        // Only the text is drawn again at each tick.
        const auto digits = [reading, font, ink, shrink, lines, fill](const QDateTime& at) {
            const Instant now = Instants::fromDateTime(at);
            return fill
                .body(view::text(text(reading, now))
                          .font(font)
                          .foreground(ink)
                          .lineLimit(lines)
                          .minimumScaleFactor(shrink))
                .accessibilityLabel(spoken(reading, now));
        };
        if (!inWidget)
            return view::timeline(everySecond, digits);

        // A widget doesn't tick by itself: within a day of the snapshot a clock runs over its
        // range as the system's timer text would; otherwise the text stands at the snapshot.
        const QDateTime date = Instants::toDateTime(*reading.date);
        const std::optional<std::pair<QDateTime, QDateTime>> range = WidgetParts::timerRange(
            date, snapshot, reading.countsDown ? QStringLiteral("until") : QStringLiteral("since"), reading.format);
        if (!range)
            return digits(snapshot);
        const QDateTime last = range->second;
        const auto schedule = [last](const QDateTime& now) {
            view::ScheduleStep step = everySecond(now);
            if (step.draw >= last)
                step.next.reset();
            return step;
        };
        return view::timeline(schedule, [digits, reading](const QDateTime& at) {
            return digits(at)
                .multilineTextAlignment(view::TextAlignment::Leading)
                .lineLimit(1)
                .accessibilityHint(reading.countsDown ? QStringLiteral("Time left") : QStringLiteral("Time since"));
        });
    });
}

} // namespace merrowby
