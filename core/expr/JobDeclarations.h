#pragma once

// What a document declares about long-running jobs, and the record of a job that has not run.
// Pure functions of the document, shared by the scope an app's bindings read, the validator
// and the jobs registry.

#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

namespace merrowby {

struct JobDeclarations {
    // True exactly when the document's "actions" entry under `action` has "job" set to the
    // boolean true.
    static bool isJob(const JSONValue& app, const QString& action);

    // The names of the document's actions declared with "job" set to the boolean true, in
    // ascending code-point order of their composed (NFC) forms; empty when "actions" is
    // missing or not an object.
    static QStringList names(const JSONValue& app);

    // The record of a job that has not run: status "idle", progress null, done 0, total 0,
    // started, ended and error null. Built once and shared.
    static const JSONValue& idle();
};
} // namespace merrowby
