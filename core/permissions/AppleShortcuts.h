#pragma once

// The user's Shortcuts: what the system accepts as the name of one, the link that asks the
// Shortcuts app to run one, and what a run's output file gives back.

#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace merrowby {

namespace AppleShortcuts {

// Longest usable name, in Unicode scalars (code points).
inline constexpr int maxName = 100;
// The most characters of input handed to a Shortcut, and the most bytes of its output read.
inline constexpr int maxText = 65536;

// True when the text can name a Shortcut: not empty, no white space at either end, at most
// `maxName` scalars, no "$", not starting with "-", and no line break anywhere.
bool isName(const QString& text);

// shortcuts://run-shortcut?name=…, then &input=text&text=… (the input's first `maxText`
// characters) when an input is given and not empty; every value percent-encoded so that none
// of "+", "&", "=", "?" and "#" stays as it is. None when no link can be formed.
std::optional<QUrl> url(const QString& name, const std::optional<QString>& input);

// The output file's bytes as a value: its first `maxText` bytes as UTF-8 (bad sequences become
// U+FFFD), white space and line ends trimmed; null without bytes or when nothing is left.
JSONValue output(const std::optional<QByteArray>& bytes);

} // namespace AppleShortcuts
} // namespace merrowby
