/*
 * Turns the text of a run's origin into a checked value and cuts the name back out of it. Both
 * directions read one table of words, so parsing and naming agree on where a prefix ends. The
 * whole text stays in the object, and the kind stored beside it tells how much of it is prefix.
 */
#include "core/grants/Origin.h"

namespace merrowby {

namespace {

struct Word {
    Origin::Kind kind;
    QLatin1StringView text; // the whole text, or the prefix of a named kind
    bool named;
};

constexpr Word words[] = {
    {Origin::Kind::User, QLatin1StringView("user"), false},
    {Origin::Kind::Setup, QLatin1StringView("setup"), false},
    {Origin::Kind::Resume, QLatin1StringView("resume"), false},
    {Origin::Kind::Image, QLatin1StringView("image"), false},
    {Origin::Kind::Device, QLatin1StringView("device"), false},
    {Origin::Kind::Relay, QLatin1StringView("relay"), false},
    {Origin::Kind::Intent, QLatin1StringView("intent"), false},
    {Origin::Kind::Agent, QLatin1StringView("mcp:"), true},
    {Origin::Kind::Source, QLatin1StringView("source:"), true},
    {Origin::Kind::Inbox, QLatin1StringView("inbox:"), true},
    {Origin::Kind::Listen, QLatin1StringView("listen:"), true},
    {Origin::Kind::App, QLatin1StringView("app:"), true},
};

const Word& wordOf(Origin::Kind kind)
{
    for (const Word& word : words)
        if (word.kind == kind)
            return word;
    // Reaching this is undefined behaviour, so a new kind needs its row in the table before name()
    // is called on it.
    Q_UNREACHABLE();
}

// A port as `QString::number` writes one: no sign, no leading zero, within 1 to 65535.
bool isPort(QStringView digits)
{
    // At most five digits keep the sum below 100000, so it can't overflow; "65536" gets past this
    // check and fails at the final comparison.
    if (digits.isEmpty() || digits.size() > 5 || digits.front() == u'0')
        return false;
    int port = 0;
    for (QChar digit : digits) {
        if (digit < u'0' || digit > u'9')
            return false;
        port = port * 10 + (digit.unicode() - u'0');
    }
    return port <= 65535;
}

} // namespace

std::optional<Origin> Origin::parse(QStringView text)
{
    for (const Word& word : words) {
        if (!word.named) {
            if (text == word.text)
                return Origin(word.kind, text.toString());
            continue;
        }
        if (!text.startsWith(word.text))
            continue;
        if (word.kind == Kind::Listen && !isPort(text.sliced(word.text.size())))
            return std::nullopt;
        // The name may be empty: "app:" alone parses as App.
        return Origin(word.kind, text.toString());
    }
    return std::nullopt;
}

QStringView Origin::name() const
{
    const Word& word = wordOf(m_kind);
    if (!word.named)
        return {};
    // A view into m_text, so it must not outlive this origin. For "source:timer" seven characters
    // are cut and "timer" is left.
    return QStringView(m_text).sliced(word.text.size());
}

} // namespace merrowby
