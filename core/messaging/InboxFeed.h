#pragma once

// A device's Inbox: the list of received messages that matter, newest first. The alert a send
// may carry is the short text a receiving phone shows as a banner and in this list (a computer
// ignores it); every path that carries an alert cleans it the same way: before a send, when a
// relay event is read and when a sealed body is opened. The feed itself is kept only by a
// device that shows one: this program makes none.

#include "core/json/JSONValue.h"
#include "core/messaging/RelayRecords.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

namespace InboxFeed {

inline constexpr int maxAlert = 120; // user-perceived characters
inline constexpr int kept = 200;     // items a feed keeps

// The text with control characters, white space and line ends made single spaces, runs of
// spaces collapsed and the ends trimmed, cut to maxAlert characters with "…" as the last;
// none when nothing is left.
std::optional<QString> alertText(const QString& text);

// One received message. Its JSON form has these names as keys, leaves out the optional ones
// that are none, and gives `at` as seconds since 1970.
struct Item {
    QString id;    // app id "/" inbox "/" relay sequence number
    QString app;   // the receiving app
    QString inbox; // the inbox the message went to
    std::optional<QString> from;
    std::optional<QString> alert;
    std::optional<QString> file;     // where the received file was saved here
    std::optional<QString> fileName; // the name of the file the message carried
    std::optional<QString> fileType; // its media type
    bool fileFailed = false;         // it carried a file that was not saved here
    QDateTime at;                    // when the item was made
    bool seen = false;

    bool isImage() const { return fileType && fileType->startsWith(QStringLiteral("image/")); }
    JSONValue json() const;
    // None unless "id", "app", "inbox", "fileFailed", "at" and "seen" are there with their kinds
    // and each optional member is a text or null.
    static std::optional<Item> read(const JSONValue& value);

    friend bool operator==(const Item&, const Item&) = default;
};

using Feed = std::vector<Item>;

// The item of a received event, saved at `file` when its file was saved; none for a replay and
// for an event with neither an alert nor a file.
std::optional<Item> item(const Relay::Event& event, const std::optional<QString>& file, const QDateTime& at);
// The feed with the item in front, cut to `kept`; the feed as it was when an item of the same
// id is in it already (that one keeps its `seen`).
Feed adding(const Item& item, const Feed& feed);
// The items not seen yet.
qsizetype unseen(const Feed& feed);

// The feed in a file: a JSON array of items, newest first. Loading gives an empty feed for a
// missing file, bad JSON or any malformed item; saving makes the folder with its missing
// parents and replaces the file atomically, and a failure leaves the old file in place.
Feed load(const QString& path);
void save(const Feed& feed, const QString& path);

} // namespace InboxFeed
} // namespace merrowby
