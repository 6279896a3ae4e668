#pragma once

// Synced state: state keys an app keeps the same on all of the user's devices. Every local
// change is stamped and sent as a small event to a reserved inbox of the same app on the other
// devices; an arriving value replaces the local one only when its stamp is newer (last writer
// wins per key). Everything here is a pure function: the names of the reserved inboxes, the
// stamps and their order, event bodies, the stamps kept in an app's runtime memory, which
// arrival wins, and when an inbox refuses a synced-state event. Storing the memory, changing
// the state and sending the events are the caller's.

#include "core/json/JSONValue.h"
#include "core/store/SourceMemory.h"
#include "core/store/SyncedStamp.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace merrowby {

namespace SyncedState {

// The most state keys a document may mark "sync": true, and the largest group count.
inline constexpr int maxKeys = 20;
// The largest synced-state event body in bytes.
inline constexpr qsizetype maxBody = 65536;
// The largest stamp time taken from another device: past 2^53 milliseconds a double can no
// longer count up by one, so a local edit could never get ahead of such a stamp again.
inline constexpr double maxAt = 9007199254740992.0;

// MARK: Keys and inboxes

// The synced keys of a document, ascending: state keys declared with "sync": true (the JSON
// boolean) that no source fills; none at all when the document says "sync": "never".
QStringList keys(const JSONValue& document);
// "state-" and 16 lower-case hexadecimal digits: the first 8 bytes of the SHA-256 of the key.
QString inbox(const QString& key);
// The sync inboxes of all synced keys of the document, ascending.
QStringList inboxes(const JSONValue& document);
// Whether the whole name has the sync inbox form.
bool isInbox(const QString& name);
// The synced key whose inbox is the name; none when there is none.
std::optional<QString> key(const QString& inbox, const JSONValue& document);

// MARK: Stamps

// A new stamp: the whole milliseconds of `now`, at least 1 and, after a previous stamp, at
// least its time + 1, so a key's stamps never go backwards on one device.
Stamp stamp(const QDateTime& now, const std::optional<Stamp>& after, const std::optional<QString>& device);
// The stamp of values that existed before they were stamped, and of changes made before the
// app joined sync: time 1, which any stamp made from a real clock beats.
Stamp legacy(const std::optional<QString>& device);
// Whether `a` is newer than `b`: no `b`, a later time, or at equal times a device id that sorts
// after `b`'s. Equal stamps are not newer either way.
bool newer(const Stamp& a, const std::optional<Stamp>& b);

// MARK: Event bodies

// {"v", "at", "by"}, with "g" and "n" when a group is given and `count` is 2 or more.
JSONValue body(const JSONValue& value, const Stamp& stamp, const std::optional<QString>& group, int count);
// A random group id: a non-zero 64-bit number in lower-case hexadecimal without leading zeros.
QString newGroup();
struct Group {
    QString id;
    int count = 0;
    friend bool operator==(const Group&, const Group&) = default;
};
// The group a body names: "g" a text of 1 to 32 characters and "n" a number from 2 to 20 (its
// fraction dropped); none otherwise.
std::optional<Group> group(const QByteArray& body);
struct Parsed {
    JSONValue value;
    Stamp stamp;
    friend bool operator==(const Parsed&, const Parsed&) = default;
};
// The value and stamp of a body: none when it isn't JSON, "v" is missing, or "at" is missing,
// not a finite number, below 1 or past maxAt. A "by" that isn't a device id reads as empty.
std::optional<Parsed> parse(const QByteArray& body);

// MARK: Runtime memory

// When an app is loaded: every synced key without a stamp whose value differs from its initial
// value gets the legacy stamp and is marked unsent; stamps and marks of keys that no longer
// sync are dropped. Absent fields stay absent when nothing goes into them.
SourceMemory prime(const JSONValue& document, const JSONObject& state, SourceMemory memory,
                   const std::optional<QString>& device);
// A local change of a key: a new stamp (time 1 until the app has joined sync) and an unsent
// mark; none when the value didn't change or the key doesn't sync.
std::optional<SourceMemory> changed(const QString& key, const std::optional<JSONValue>& from,
                                    const std::optional<JSONValue>& to, const JSONValue& document, SourceMemory memory,
                                    const std::optional<QString>& device, const QDateTime& now);
// An arriving value: the memory with the arriving stamp (and the key no longer unsent) when the
// value wins, none when it loses. Equal stamps are settled by the compact JSON texts of the two
// values, so every device settles them alike.
std::optional<SourceMemory> received(const QString& key, const Stamp& stamp, const JSONValue& value,
                                     const std::optional<JSONValue>& current, SourceMemory memory);
// Whether the value may be stored under the key: null always, else its kind must match the
// key's declared "type" (any value when it declares none or "any").
bool fits(const JSONValue& value, const QString& key, const JSONValue& document);

// MARK: Refusal at the inbox

struct Refusal {
    int status = 0;
    QString reason;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};
// Whether the inbox endpoint turns a synced-state event away, and why: none to accept it.
// `document` is the installed document (none when the app isn't installed here); `fromApp`
// the app that sent the event, when an app did.
std::optional<Refusal> refusal(const QString& app, const std::optional<JSONValue>& document, bool sync, bool canRun,
                               const QString& inbox, qint64 size, bool fromDevice,
                               const std::optional<QString>& fromApp);

} // namespace SyncedState
} // namespace merrowby
