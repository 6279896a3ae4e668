#pragma once

// Tells what an app does apart from how it looks. The behaviour fingerprint is a SHA-256 over
// the members of a document that make it act (permissions, settings, sources, scripts,
// actions, shortcuts, sync, sign-ins, alarms, synced state) plus the effects its cards
// trigger; a version that only changes looks keeps the fingerprint and needs no new approval.
// Pure functions: no state, no input or output, no failure.

#include <QString>
#include <QStringList>

namespace merrowby {

class JSONValue;
struct GrantRecord;

namespace AppDiff {

// The top-level document keys that count as behaviour, in the order they are copied.
inline const QStringList behaviourKeys{
    QStringLiteral("permissions"), QStringLiteral("settings"),  QStringLiteral("sources"), QStringLiteral("scripts"),
    QStringLiteral("actions"),     QStringLiteral("shortcuts"), QStringLiteral("sync"),    QStringLiteral("requires")};

// Keys whose members count as card effects. Any key beginning with "on_" counts as well.
inline const QStringList effectKeys{QStringLiteral("action"),  QStringLiteral("on"),   QStringLiteral("args"),
                                    QStringLiteral("confirm"), QStringLiteral("url"),  QStringLiteral("link"),
                                    QStringLiteral("href"),    QStringLiteral("open"), QStringLiteral("submit"),
                                    QStringLiteral("preview")};

// The effect keys of the older fingerprint form (no "on", no "args").
inline const QStringList legacyEffectKeys{QStringLiteral("action"), QStringLiteral("confirm"), QStringLiteral("url"),
                                          QStringLiteral("link"),   QStringLiteral("href"),    QStringLiteral("open"),
                                          QStringLiteral("submit"), QStringLiteral("preview")};

// Keys that name what a card element is; each one present as a text joins the element's effect.
inline const QStringList labelKeys{QStringLiteral("button"), QStringLiteral("label"), QStringLiteral("title"),
                                   QStringLiteral("text")};

// 64 lowercase hexadecimal digits. Stable only as long as JSONValue::encoded stays as it is.
QString fingerprint(const JSONValue& document);
// The fingerprint of the older form, so that a pin written by an earlier version of the
// program can be recognised and replaced.
QString legacyFingerprint(const JSONValue& document);

// The card effects with the current rules (nested captures skipped), sorted ascending.
QStringList effects(const JSONValue& document);
// The compact JSON texts of every captured object under "cards" and "views", sorted ascending
// by code point (canonically equivalent texts equal); duplicates stay. With `skipNested`, an
// object that is itself the value of a captured member adds no effect of its own.
QStringList collectEffects(const JSONValue& document, const QStringList& keys, bool skipNested);

// The names of the "state" members declared as objects with "sync": true, sorted ascending.
QStringList syncedKeys(const JSONValue& document);

// True when the record pins no behaviour or pins exactly the document's current fingerprint.
bool matches(const GrantRecord& record, const JSONValue& document);

} // namespace AppDiff
} // namespace merrowby
