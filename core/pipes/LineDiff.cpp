// The diff pipe's line difference: every line of both texts once, kept, removed or added.

#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"

#include <algorithm>

namespace merrowby {

namespace Formatters {

namespace {

QStringList linesOf(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(u'\n', Qt::KeepEmptyParts);
}

// Lines compare as canonically equivalent texts: compared by their composed forms.
QStringList composed(const QStringList& lines)
{
    QStringList out;
    out.reserve(lines.size());
    for (const QString& line : lines)
        out.push_back(Unicode::nfc(line));
    return out;
}

} // namespace

std::optional<QString> lineDiff(const QString& before, const QString& after)
{
    const QStringList a = linesOf(before);
    const QStringList b = linesOf(after);
    if (a.size() > diffLineLimit || b.size() > diffLineLimit)
        return std::nullopt;
    const QStringList ka = composed(a);
    const QStringList kb = composed(b);

    qsizetype prefix = 0;
    while (prefix < a.size() && prefix < b.size() && ka[prefix] == kb[prefix])
        ++prefix;
    const qsizetype room = std::min(a.size(), b.size()) - prefix;
    qsizetype suffix = 0;
    while (suffix < room && ka[a.size() - 1 - suffix] == kb[b.size() - 1 - suffix])
        ++suffix;

    // The middle parts, with the table of longest common subsequences from each pair of positions.
    const qsizetype m = a.size() - prefix - suffix;
    const qsizetype n = b.size() - prefix - suffix;
    const auto left = [&](qsizetype i) -> const QString& { return a[prefix + i]; };
    const auto right = [&](qsizetype j) -> const QString& { return b[prefix + j]; };
    const auto same = [&](qsizetype i, qsizetype j) { return ka[prefix + i] == kb[prefix + j]; };
    const qsizetype width = n + 1;
    std::vector<int> table(size_t((m + 1) * width), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> int& { return table[size_t(i * width + j)]; };
    for (qsizetype i = m - 1; i >= 0; --i) {
        for (qsizetype j = n - 1; j >= 0; --j)
            at(i, j) = same(i, j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }

    QStringList out;
    out.reserve(a.size() + b.size());
    for (qsizetype k = 0; k < prefix; ++k)
        out.push_back(QStringLiteral("  ") + a[k]);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < m || j < n) {
        if (i < m && j < n && same(i, j)) {
            out.push_back(QStringLiteral("  ") + left(i));
            ++i;
            ++j;
        } else if (i < m) {
            // On a tie the removal goes first: a changed line shows old, then new.
            if (j < n && at(i + 1, j) < at(i, j + 1)) {
                out.push_back(QStringLiteral("+ ") + right(j));
                ++j;
            } else {
                out.push_back(QStringLiteral("- ") + left(i));
                ++i;
            }
        } else {
            out.push_back(QStringLiteral("+ ") + right(j));
            ++j;
        }
    }
    for (qsizetype k = a.size() - suffix; k < a.size(); ++k)
        out.push_back(QStringLiteral("  ") + a[k]);
    return out.join(u'\n');
}

} // namespace Formatters
} // namespace merrowby
