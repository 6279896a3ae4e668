// Reading a time zone from a pipe argument.

#include "core/pipes/Formatters.h"
#include "core/pipes/ThreadKept_p.h"
#include "core/text/Unicode.h"
#include "core/time/TimeZones.h"

namespace merrowby {

namespace Formatters {

namespace {

// What an argument's text names: the given zone, a zone of the database, or nothing.
struct NamedZone {
    bool local = false;
    std::optional<QTimeZone> zone;
};

NamedZone namedZone(const QString& text)
{
    const QString trimmed = Unicode::trimmed(text);
    if (trimmed.isEmpty() || Unicode::toLower(trimmed) == QStringLiteral("local"))
        return {true, std::nullopt};
    return {false, TimeZones::named(trimmed)};
}

} // namespace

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
    // A zone's lookup reads the zone database's list and the zone's rules: a thread keeps what
    // each text it has read names.
    thread_local detail::ThreadKept<QString, NamedZone> named;
    const NamedZone& zone = named.get(*text, [&] { return namedZone(*text); });
    return zone.local ? timeZone : zone.zone;
}

} // namespace Formatters
} // namespace merrowby
