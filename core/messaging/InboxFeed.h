#pragma once

// The alert a send may carry: the short text a receiving phone shows as a banner and in its
// Inbox feed (a computer ignores it). Every path that carries an alert cleans it the same way:
// before a send, when a relay event is read and when a sealed body is opened.

#include <QString>

#include <optional>

namespace merrowby {

namespace InboxFeed {

inline constexpr int maxAlert = 120; // user-perceived characters

// The text with control characters, white space and line ends made single spaces, runs of
// spaces collapsed and the ends trimmed, cut to maxAlert characters with "…" as the last;
// none when nothing is left.
std::optional<QString> alertText(const QString& text);

} // namespace InboxFeed
} // namespace merrowby
