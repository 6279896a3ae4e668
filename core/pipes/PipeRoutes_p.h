#pragma once

// How Formatters::apply finds the code of a pipe name. Private to the pipe library; the tests
// read it to check the dispatch order without depending on what each pipe computes.

#include "core/json/JSONValue.h"
#include "core/syntax/Expression.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace merrowby {

namespace Formatters::detail {

// Everything one application of a pipe may read.
struct PipeCall {
    const JSONValue& value;
    const Pipe& pipe;
    const QLocale& locale;
    const QTimeZone& timeZone;
    const QDateTime& now;
};

using Handler = JSONValue (*)(const PipeCall&);

enum class Stage {
    SeesNull,  // gets the value as it is, null included
    NullRule,  // a null value gives null; otherwise the handler
    TextTool,  // null rule, then Formatters::applyTextTool
    Detection, // null rule, then Formatters::applyDetection
};

struct Route {
    Stage stage;
    Handler handler; // set for SeesNull and NullRule
};

// The handlers of the families built so far, one per pipe.
JSONValue defaultPipe(const PipeCall& call);
JSONValue jsonPipe(const PipeCall& call);
JSONValue pickPipe(const PipeCall& call);
JSONValue truncatePipe(const PipeCall& call);
JSONValue upperPipe(const PipeCall& call);
JSONValue lowerPipe(const PipeCall& call);
JSONValue urlPipe(const PipeCall& call);
JSONValue encodePipe(const PipeCall& call);
JSONValue decodePipe(const PipeCall& call);
JSONValue hashPipe(const PipeCall& call);
JSONValue flagPipe(const PipeCall& call);

// The route of a known pipe name (exact, case-sensitive); nullptr for any other name.
const Route* route(const QString& name);

} // namespace Formatters::detail
} // namespace merrowby
