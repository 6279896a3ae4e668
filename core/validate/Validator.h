#pragma once

// The one public entry of the app validator. It keeps no state: every call checks with a
// checker of its own, so calls may run on any thread at the same time.

#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace merrowby {

namespace Validator {

// `files` are the files the app carries besides its document, by relative path
// ("assets/logo.png", "scripts/tidy.sh").

// Checks the bytes of an app document: an oversized document, text that isn't JSON and an
// object that names a key twice each end the check with that one error; otherwise the parsed
// document is checked with the app's files.
ValidationResult check(const QByteArray& data, const QMap<QString, QByteArray>& files);

// The same check, also giving the document it read, for callers that go on with it; none when
// the bytes were refused before they were read whole.
struct ReadAndChecked {
    ValidationResult result;
    std::optional<JSONValue> document;
};
ReadAndChecked readAndCheck(const QByteArray& data, const QMap<QString, QByteArray>& files);

// The same check of a parsed document's compact encoding, without writing it and reading it
// back: the findings, and the document given, are those of readAndCheck(document.encoded()).
// An object in a value names no key twice, so only the size can refuse it before its check.
ReadAndChecked readAndCheck(const JSONValue& document, const QMap<QString, QByteArray>& files);
// The same from what a document reads back as, for a caller that already has it.
ReadAndChecked readAndCheck(const JSONValue::ReadBack& back, const QMap<QString, QByteArray>& files);

// Checks a parsed app document as it stands, measured by its compact encoding.
ValidationResult check(const JSONValue& document, const QMap<QString, QByteArray>& files);

// Checks an agent's show_ui request, already parsed: its title, time limit and values, and a
// card that runs no actions and answers through its buttons' submit ids.
ValidationResult checkShowUI(const JSONValue& request);

// Why the bytes are not JSON, in one line.
QString decodingErrorText(const JSONParseError& error);

// The first key, in document order, that one object names twice; none when no object does.
// Keys are compared after their escapes are resolved, so "\u0061" and "a" are the same key.
std::optional<QString> duplicateKey(const QByteArray& data);

} // namespace Validator
} // namespace merrowby
