/*
 * Replaces characters that would act on the layout instead of showing, with one routine behind
 * both public functions. They differ only in the policy they pass for line breaks, tabs and
 * carriage returns.
 */
#include "core/text/DrawableText.h"

#include <algorithm>

namespace merrowby {

namespace Unicode {

namespace {

enum class Breaks { Spaces, Kept, AsWritten };

QString neutralised(const QString& text, Breaks breaks)
{
    // Tabs and line breaks count as unsafe even when they are kept, so that they reach the loop's
    // branches, where the policy decides what they become.
    const auto unsafe = [breaks](char16_t c) {
        if (breaks == Breaks::AsWritten && (c == u'\t' || c == u'\r'))
            return false;
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    };
    // Text with nothing to replace is returned as it is, without building a new string.
    if (std::none_of(text.cbegin(), text.cend(), [&](QChar c) { return unsafe(c.unicode()); }))
        return text;
    const bool keepLines = breaks == Breaks::Kept;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // The order matters: the pair "\r\n" must be caught before the last branch. "a\r\nb" gives
        // "a\nb" with lines kept and "a b" with spaces, while a lone "\r" becomes U+FFFD.
        if (!unsafe(u))
            out += text[i];
        else if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue; // the line break that follows stands for both
        else if (u == u'\n' || u == u'\t')
            out += keepLines ? text[i] : QChar(u' ');
        else if (u == 0x2028 || u == 0x2029) // the line and paragraph separators
            out += keepLines ? QChar(u'\n') : QChar(u' ');
        else
            out += QChar(0xFFFD);
    }
    return out;
}

} // namespace

QString drawable(const QString& text, bool keepLines)
{
    return neutralised(text, keepLines ? Breaks::Kept : Breaks::Spaces);
}

QString drawableAsWritten(const QString& text)
{
    return neutralised(text, Breaks::AsWritten);
}

} // namespace Unicode
} // namespace merrowby
