#pragma once

// Bridge mode of merrowby-mcp: an MCP server over standard input and output for the agent,
// and an MCP client of the program's loopback endpoint. Every line the agent writes is one
// POST to "/mcp"; every JSON-RPC message that comes back is one line on standard output. The
// bridge keeps the session id and protocol version the transport needs, makes a new session
// when the program has forgotten its own, waits for the program to start, and answers a
// request with an error of its own when the program can't.
//
// Everything runs on the calling thread's event loop: the reader, the messages in flight
// (several POSTs at once), and the writes to standard output, which so never interleave.

#include <QCoroTask>

namespace merrowby {

namespace Bridge {

// Reads standard input until it ends, waits for every message in flight, ends the session
// with the program, then returns. Never throws.
QCoro::Task<void> runBridge();

} // namespace Bridge
} // namespace merrowby
