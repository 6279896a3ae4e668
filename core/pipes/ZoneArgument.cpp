// Reading a time zone from a pipe argument.

#include "core/pipes/Formatters.h"

#include "core/text/Unicode.h"
#include "core/time/TimeZones.h"

namespace merrowby {

namespace Formatters {

std::optional<QTimeZone> zoneArgument(const std::vector<PipeArg>& args, qsizetype index, const QTimeZone& timeZone)
{
    if (index < 0 || index >= qsizetype(args.size()))
        return timeZone;
    const PipeArg& arg = args[size_t(index)];
    if (arg.isNull())
        return timeZone;
    const QString* text = arg.stringValue();
    if (!text)
        return std::nullopt;
    const QString trimmed = Unicode::trimmed(*text);
    if (trimmed.isEmpty() || Unicode::toLower(trimmed) == QStringLiteral("local"))
        return timeZone;
    return TimeZones::named(trimmed);
}

} // namespace Formatters
} // namespace merrowby
