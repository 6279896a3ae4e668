#pragma once

// The epoch keys one user's devices share: one key per epoch number, a new epoch at each
// rotation, older epochs kept until their successor is 30 days old so that what was sealed just
// before a rotation still opens. A value: every change gives a new keyring. Its JSON is
// {"epochs":[{"created_at":"<ISO 8601 UTC>","epoch":<n>,"key":"<base64url>"}]}, compact with
// sorted keys; a keyring read from JSON is taken as it stands (unsorted, duplicates kept).

#include "core/json/JSONValue.h"
#include "core/sealing/E2E.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace merrowby::E2E {

// How long an epoch is kept after the epoch that followed it was made.
inline constexpr qint64 keepOld = 2592000;
// The largest epoch number: the largest whole number a JSON number carries exactly, so every
// device reads back the number it was written with. No epoch follows it.
inline constexpr qint64 maxEpoch = (qint64(1) << 53) - 1;

struct Epoch {
    qint64 epoch = 0;
    QString key;         // 32 bytes in base64url, 43 characters
    QDateTime createdAt; // UTC

    friend bool operator==(const Epoch&, const Epoch&) = default;
};

class Keyring {
public:
    Keyring() = default;
    explicit Keyring(QList<Epoch> epochs) : epochs(std::move(epochs)) {}

    QList<Epoch> epochs;

    // The epoch of the highest number (the first of equals); none when empty.
    std::optional<Epoch> current() const;
    // The key of the first epoch of that number; none when there is none or its text isn't 32
    // bytes of base64url.
    std::optional<Key> key(qint64 epoch) const;
    // A lookup from epoch number to the purpose's subkey, holding its own copy of the keyring.
    KeyLookup subkey(Purpose purpose) const;
    // Every epoch of another number, then this one, sorted by number.
    Keyring adding(const Epoch& epoch) const;
    // The epoch after the current one (1 for an empty keyring), with a fresh key, made at `now`
    // to the second. The keyring is unchanged. Throws malformed, with a sentence saying so, when
    // the current epoch is maxEpoch, rather than wrap around to a number already used.
    Epoch next(const QDateTime& now) const;
    // Sorted by number, keeping the last and every epoch whose successor is at most keepOld
    // seconds old.
    Keyring pruned(const QDateTime& now) const;

    // The JSON value and bytes; read back by fromValue and fromJSON, none on any fault.
    JSONValue value() const;
    QByteArray json() const;
    static std::optional<Keyring> fromValue(const JSONValue& value);
    static std::optional<Keyring> fromJSON(QByteArrayView json);

    friend bool operator==(const Keyring&, const Keyring&) = default;
};

// The date rule of keyrings and the records that hold one: written as ISO 8601 internet date-time
// in UTC to the second ("2026-03-01T09:30:00Z"); read from that form with or without fractional
// seconds and with "Z" or an offset, and nothing else (a bare date is no date).
QString writeDate(const QDateTime& date);
std::optional<QDateTime> readDate(QStringView text);

} // namespace merrowby::E2E
