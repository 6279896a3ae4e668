#pragma once

// What this build runs of the document vocabulary, and a document's uses of anything else as
// "not_available" findings. What the build lacks is the kinds' rows' own flag (StepKind::built,
// PartKind::built, SourceKind::built); this is the view of it the rest of the program reads: the
// action engine refuses the steps it names, the card renderer marks the parts it names as not
// built, the validator's answer to agents rejects documents that use them, and the catalogue
// served to agents names them under "not_in_this_build". Building a step kind sets its row's
// flag; building a part kind gives its row a family. Below a kind, the few keys of the document,
// of a state declaration or of a part kind, and the values of a part's option, that validate but
// would do nothing here are rows of one table in Availability.cpp: building one takes its row out.

#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace merrowby {

namespace Availability {

// The source kinds this build runs, in catalogue order.
const QStringList& sourceKinds();
// The step kinds this build runs, in catalogue order.
const QStringList& steps();
// The part kinds this build does not draw, in catalogue order.
const QStringList& unavailableParts();

bool runsStep(const QString& kind);
bool drawsPart(const QString& kind);

// {"sources", "steps", "components", "settings": the kinds and types this build lacks, "keys":
// {"app" | "state" | a part kind: [key, …]}, "values": {a part kind: {option: [value, …]}}, "hint"}.
JSONValue summary();

// Every use in the document of something this build does not run, code "not_available".
std::vector<Issue> issues(const JSONValue& document);

} // namespace Availability
} // namespace merrowby
