#pragma once

// The value rules of a step list: the state of a step and its label, as plain values read from
// the document, so the view only draws what they answer.
//
//   FlowMath::stepState(JSONValue(" Done ")) == FlowMath::StepState::Done
//   FlowMath::stepLabel(JSONValue{{"name", "Build"}}) == "Build"

#include "core/json/JSONValue.h"

#include <QString>

namespace merrowby {

namespace FlowMath {

// In the order of Catalogue::stepStates: "done", "active", "failed", "skipped", "pending".
enum class StepState { Done, Active, Failed, Skipped, Pending };

QString stepStateName(StepState state);

// The state a value names: its plain text trimmed and lower-cased as Unicode does for the
// document language, when that is one of the five; anything else (null and the empty text
// included) is pending.
StepState stepState(const JSONValue& value);

// The label of a step: for an object, the plain text of the first of "label", "name" and
// "title" present and not null (else the empty text); for any other value, its plain text.
QString stepLabel(const JSONValue& step);

} // namespace FlowMath
} // namespace merrowby
