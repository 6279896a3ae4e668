#pragma once

// How Formatters::apply finds the code of a pipe name. Private to the pipe library; the tests
// read it to check the dispatch order without depending on what each pipe computes.

#include "core/json/JSONValue.h"
#include "core/pipes/Formatters.h"
#include "core/pipes/PipeTable.h"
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
    Use use = Use::Drawn;
};

// A name's place in the routing table: its row's stage and handler, copied so that a call reads
// them from the slot it found, and the row itself.
struct Route {
    Stage stage;
    Handler handler;
    const PipeRow* row;
};

// The handlers, one per pipe.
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

// The developer text tools and the detection pipes.
JSONValue trimPipe(const PipeCall& call);
JSONValue wrapPipe(const PipeCall& call);
JSONValue replacePipe(const PipeCall& call);
JSONValue matchesPipe(const PipeCall& call);
JSONValue casePipe(const PipeCall& call);
JSONValue reversePipe(const PipeCall& call);
JSONValue diffPipe(const PipeCall& call);
JSONValue parsePipe(const PipeCall& call);
JSONValue detectPipe(const PipeCall& call);
JSONValue sensitivePipe(const PipeCall& call);
JSONValue maskPipe(const PipeCall& call);

// The route of a pipe's name or alias (exact, case-sensitive); nullptr for any other name.
const Route* route(QStringView name);

} // namespace Formatters::detail
} // namespace merrowby
