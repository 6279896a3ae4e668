#pragma once

// A desktop entry file (the `.desktop` files of the XDG application folders): its main group read
// into keys, localized look-ups, the Exec line turned into an argument list (never a shell
// command), and the escapes that writing an entry needs.

#include "core/base/Result.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

class DesktopEntry {
public:
    // Entries larger than this are not read: no launcher comes near it.
    static constexpr qsizetype maxBytes = 256 * 1024;

    // The "[Desktop Entry]" group of the text; other groups (actions) are passed over. Fails
    // when the text is not UTF-8, the group is missing, or a line is neither a comment, a group
    // header nor "key=value".
    static Result<DesktopEntry> parse(const QByteArray& text);

    // The value with its string escapes (\s \n \t \r \\) resolved; none when the key is absent.
    std::optional<QString> value(const QString& key) const;
    // The value for the locale ("de_AT.UTF-8@euro"): key[lang_COUNTRY@MODIFIER],
    // key[lang_COUNTRY], key[lang@MODIFIER], key[lang], then key.
    std::optional<QString> localized(const QString& key, const QString& locale) const;
    // True only for the value "true".
    bool flag(const QString& key) const;
    // A list value: items split at ";" (an escaped "\;" is kept), no empty items.
    QStringList list(const QString& key) const;

    // The arguments the Exec value runs, with no files or links given: quoting resolved, %f %F
    // %u %U and the deprecated codes removed, %i the icon, %c the name, %k the entry's own
    // path, %% a percent sign. Fails on an unclosed quote, an unknown field code, or no program.
    Result<QStringList> arguments(const QString& locale, const QString& location) const;

    // Writing: a value escaped for a string key (a line break can't end the line early).
    static QString escapeValue(const QString& value);
    // Writing: one Exec argument, quoted when it holds a reserved character, "%" doubled.
    static QString quoteArgument(const QString& argument);

private:
    QHash<QString, QString> m_raw;
};

} // namespace merrowby
