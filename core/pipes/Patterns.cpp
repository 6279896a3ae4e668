// The matches and replace pipes' regular-expression operations.

#include "core/pipes/Formatters.h"
#include "core/pipes/Regex_p.h"
#include "core/text/Unicode.h"

#include <algorithm>

namespace merrowby {

namespace Formatters {

namespace {

using detail::Regex;
using detail::RegexMatch;

// Both pipe operations get their matches here, and the result is empty when the text is longer
// than textToolLimit or the pattern does not compile. matches turns the UTF-16 offsets into
// grapheme positions and returns a list of objects, with JSON null for an empty result.
// replacingMatches works on the raw offsets and rebuilds the text from the gaps between matches
// and the expanded template. No state outlives a call: the pattern is compiled anew for each run.
std::optional<std::vector<RegexMatch>> run(const QString& text, const QString& pattern, int limit)
{
    if (text.size() > textToolLimit)
        return std::nullopt;
    std::optional<Regex> regex = Regex::compile(pattern);
    if (!regex)
        return std::nullopt;
    return regex->findAll(text, limit, regexSeconds);
}

// The character index of a UTF-16 offset that is a character boundary; none inside a character.
std::optional<qsizetype> characterIndex(const std::vector<qsizetype>& bounds, int32_t offset)
{
    // A binary search, so the bounds must be in ascending order. With bounds 0, 2, 3 an offset of
    // 2 gives index 1, while an offset of 1 lands on the 2, differs from it and gives nothing.
    const auto it = std::lower_bound(bounds.begin(), bounds.end(), qsizetype(offset));
    if (it == bounds.end() || *it != offset)
        return std::nullopt;
    return qsizetype(it - bounds.begin());
}

// Expands a replacement template for one match: "$" and a group number inserts the group (the
// longest run of digits that still names a group; a group the pattern lacks, or one that took no
// part, inserts nothing), a backslash makes the next character literal, and a "$" without a
// digit stays a "$".
void appendExpanded(QString& out, const QString& text, const QString& templateText, const RegexMatch& match)
{
    const int groups = int(match.groupStarts.size());
    const auto groupText = [&](int g) -> QStringView {
        // Group 0 is the whole match. The vectors hold the pattern's own groups from index 0,
        // hence g - 1.
        const int32_t start = g == 0 ? match.start : match.groupStarts[size_t(g - 1)];
        const int32_t end = g == 0 ? match.end : match.groupEnds[size_t(g - 1)];
        if (start < 0 || end < start)
            return {};
        return QStringView(text).mid(start, end - start);
    };
    const qsizetype n = templateText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = templateText[i];
        // A backslash at the very end has nothing to escape and falls through to be copied as
        // itself.
        if (c == u'\\' && i + 1 < n) {
            ++i;
            out.append(templateText[i]);
            if (templateText[i].isHighSurrogate() && i + 1 < n)
                out.append(templateText[++i]);
            continue;
        }
        // isDigit also accepts digits of other scripts, which lie above '9' in Unicode, so the
        // second test keeps group numbers to ASCII digits.
        if (c != u'$' || i + 1 == n || !templateText[i + 1].isDigit() || templateText[i + 1].unicode() > u'9') {
            out.append(c);
            continue;
        }
        int group = templateText[++i].unicode() - u'0';
        // With one group, "$12" stops at 1 because 12 names no group, and the 2 is then copied as
        // text. With twelve groups the same template inserts group 12.
        while (i + 1 < n && templateText[i + 1] >= u'0' && templateText[i + 1] <= u'9') {
            const int longer = group * 10 + (templateText[i + 1].unicode() - u'0');
            if (longer > groups)
                break;
            group = longer;
            ++i;
        }
        // The first digit was taken unchecked: "$7" with two groups is consumed and inserts
        // nothing.
        if (group <= groups)
            out.append(groupText(group));
    }
}

} // namespace

JSONValue matches(const QString& text, const QString& pattern)
{
    const std::optional<std::vector<RegexMatch>> found = run(text, pattern, matchLimit);
    if (!found)
        return JSONValue();
    // Positions are reported in characters, not UTF-16 units. If the text is an emoji of two units
    // and then "a", the "a" matched at units 2 to 3 is reported as start 1, end 2.
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    JSONArray list;
    list.reserve(found->size());
    for (const RegexMatch& match : *found) {
        const auto start = characterIndex(bounds, match.start);
        const auto end = characterIndex(bounds, match.end);
        // A match that begins or ends inside a character has no position to report and is left out
        // of the list.
        if (!start || !end)
            continue;
        JSONArray groups;
        groups.reserve(match.groupStarts.size());
        for (size_t g = 0; g < match.groupStarts.size(); ++g) {
            const int32_t from = match.groupStarts[g];
            const int32_t to = match.groupEnds[g];
            // An unusable group becomes null instead of being dropped, so entry g of the list
            // stays group g + 1 of the pattern.
            if (from < 0 || !characterIndex(bounds, from) || !characterIndex(bounds, to))
                groups.push_back(JSONValue());
            else
                groups.push_back(text.mid(from, to - from));
        }
        list.push_back(JSONValue{{"text", text.mid(match.start, match.end - match.start)},
                                 {"start", double(*start)},
                                 {"end", double(*end)},
                                 {"groups", JSONValue(std::move(groups))}});
    }
    return JSONValue(std::move(list));
}

std::optional<QString> replacingMatches(const QString& text, const QString& pattern, const QString& templateText)
{
    // Unlike in matches, the results are not filtered by character boundaries here.
    const std::optional<std::vector<RegexMatch>> found = run(text, pattern, 0);
    if (!found)
        return std::nullopt;
    if (found->empty())
        return text;
    QString out;
    out.reserve(text.size());
    // The end of the text handled so far. For "a1b22", the pattern \d+ and the template "<$0>", it
    // goes 0, 2, 5 and the result is "a<1>b<22>". This relies on the matches coming in text order
    // without overlap.
    int32_t from = 0;
    for (const RegexMatch& match : *found) {
        out.append(QStringView(text).mid(from, match.start - from));
        appendExpanded(out, text, templateText, match);
        from = match.end;
    }
    out.append(QStringView(text).mid(from));
    return out;
}

} // namespace Formatters
} // namespace merrowby
