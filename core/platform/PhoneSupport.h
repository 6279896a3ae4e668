#pragma once

// The few short answers a phone-facing list needs about one app: why it can't simply run on
// the phone, whether an action runs there, the actions that need this computer and the card the
// phone opens. Every answer is about the platform "ios". Pure functions over documents.

#include "core/json/JSONValue.h"

#include <QMap>
#include <QString>

#include <optional>

namespace merrowby {

namespace PhoneSupport {

// The status phrases, from the most to the least binding.
inline constexpr QLatin1StringView needsMac{"Needs a computer"}; // something it uses can't run on the phone
inline constexpr QLatin1StringView needsKey{"Needs a key"};      // it uses connections, which the phone lacks
inline constexpr QLatin1StringView needsSetup{"Needs setup"};    // a required setting the phone can't fill in

// The app's phone status, or none when it runs on the phone as it is.
std::optional<QString> blocker(const JSONValue& document);
// Whether the document's action runs on the phone; false for an action it doesn't have.
bool runs(const QString& action, const JSONValue& document);
// Action name -> needsMac for every action of the document that doesn't run on the phone.
QMap<QString, QString> unavailableActions(const JSONValue& document);
// The card the phone opens, or none.
std::optional<QString> cardID(const JSONValue& document);

} // namespace PhoneSupport
} // namespace merrowby
