/*
 * Builds, reads and strips the arguments that pass from an old process to its replacement. The old
 * one starts the new with the list from `arguments`; there `waitFor` takes the id from
 * `waitTarget` and polls, while `opensSystemAccess` and `withoutHandOver` scan the same list on
 * their own. `readNumber` decides what counts as an id, both for the wait and for the stripping.
 */
#include "core/shell/SystemAccessRelaunch.h"

#include <limits>

namespace merrowby::Relaunch {

QStringList arguments(std::int64_t pid)
{
    return {waitForArgument, QString::number(pid), systemAccessArgument};
}

std::optional<std::int32_t> readNumber(const QString& text)
{
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text.at(at) == u'+' || text.at(at) == u'-')) {
        negative = text.at(at) == u'-';
        ++at;
    }
    if (at == text.size())
        return std::nullopt;
    // Counted below the lowest value, which has no positive counterpart.
    const std::int64_t limit = negative ? -std::int64_t(std::numeric_limits<std::int32_t>::min())
                                        : std::int64_t(std::numeric_limits<std::int32_t>::max());
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Checked after each digit, so `value` stays below about 21.5 billion and can't overflow
        // 64 bits however long the text is: "2147483648" ends here, while "-2147483648" passes.
        if (value > limit)
            return std::nullopt;
    }
    return std::int32_t(negative ? -value : value);
}

std::optional<std::int32_t> waitTarget(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(waitForArgument);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return readNumber(arguments.at(at + 1));
}

bool opensSystemAccess(const QStringList& arguments)
{
    return arguments.contains(systemAccessArgument);
}

QStringList withoutHandOver(const QStringList& arguments)
{
    QStringList out;
    for (qsizetype at = 0; at < arguments.size(); ++at) {
        const QString& argument = arguments.at(at);
        if (argument == systemAccessArgument)
            continue;
        if (argument == waitForArgument) {
            // The next argument goes too only when it reads as a number: "-waitFor", "12", "a"
            // leaves "a", and so does "-waitFor", "a".
            if (at + 1 < arguments.size() && readNumber(arguments.at(at + 1)))
                ++at;
            continue;
        }
        out.append(argument);
    }
    return out;
}

void waitFor(const QStringList& arguments, const std::function<bool(std::int32_t)>& exists,
             const std::function<void()>& sleep)
{
    const std::optional<std::int32_t> target = waitTarget(arguments);
    if (!target)
        return;
    for (int check = 0; check < checks; ++check)
        if (exists(*target))
            sleep();
}

} // namespace merrowby::Relaunch
