#pragma once

// Long-running jobs: actions whose declaration carries "job": true.

#include "json/JSONValue.h"

#include <QStringList>

class Jobs {
public:
    // The names of the document's actions declared with "job" set to the boolean true, in
    // ascending code-point order of their composed (NFC) forms; empty when "actions" is
    // missing or not an object.
    static QStringList names(const JSONValue& app);

    // The record of a job that has not run: status "idle", progress null, done 0, total 0,
    // started, ended and error null. Built once and shared.
    static const JSONValue& idle();
};
