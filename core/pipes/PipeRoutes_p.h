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

// Numbers, dates, lists and tables.
JSONValue numberPipe(const PipeCall& call);
JSONValue compactPipe(const PipeCall& call);
JSONValue currencyPipe(const PipeCall& call);
JSONValue percentPipe(const PipeCall& call);
JSONValue deltaPipe(const PipeCall& call);
JSONValue bytesPipe(const PipeCall& call);
JSONValue roundPipe(const PipeCall& call);
JSONValue addPipe(const PipeCall& call);
JSONValue timesPipe(const PipeCall& call);
JSONValue timePipe(const PipeCall& call);
JSONValue hourPipe(const PipeCall& call);
JSONValue offsetPipe(const PipeCall& call);
JSONValue zonePipe(const PipeCall& call);
JSONValue agoPipe(const PipeCall& call);
JSONValue untilPipe(const PipeCall& call);
JSONValue datePipe(const PipeCall& call);
JSONValue startPipe(const PipeCall& call);
JSONValue throughPipe(const PipeCall& call);
JSONValue durationPipe(const PipeCall& call);
JSONValue secondsPipe(const PipeCall& call);
JSONValue countPipe(const PipeCall& call);
JSONValue wherePipe(const PipeCall& call);
JSONValue sharePipe(const PipeCall& call);
JSONValue sumPipe(const PipeCall& call);
JSONValue avgPipe(const PipeCall& call);
JSONValue minPipe(const PipeCall& call);
JSONValue maxPipe(const PipeCall& call);
JSONValue sortPipe(const PipeCall& call);
JSONValue searchPipe(const PipeCall& call);
JSONValue limitPipe(const PipeCall& call);
JSONValue pluckPipe(const PipeCall& call);
JSONValue flatPipe(const PipeCall& call);
JSONValue uniquePipe(const PipeCall& call);
JSONValue joinPipe(const PipeCall& call);
JSONValue splitPipe(const PipeCall& call);
JSONValue mapPipe(const PipeCall& call);
JSONValue tonePipe(const PipeCall& call);
JSONValue huePipe(const PipeCall& call);

// The route of a known pipe name (exact, case-sensitive); nullptr for any other name.
const Route* route(const QString& name);

} // namespace Formatters::detail
} // namespace merrowby
