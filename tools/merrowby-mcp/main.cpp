// merrowby-mcp: the program an agent starts as its MCP server over standard input and output.
//
//   merrowby-mcp validate <app.json> [ignored...]   checks one app document and exits:
//                                                  0 valid, 1 not valid, 2 file not readable
//   merrowby-mcp (anything else)                   bridge mode, until standard input ends
//
// In bridge mode standard output carries only JSON-RPC messages, one per line, and nothing is
// written to standard error; failures reach the agent as JSON-RPC errors, never as an exit
// status.

#include "json/JSONValue.h"
#include "validate/Validator.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr int validStatus = 0;
constexpr int notValidStatus = 1;
constexpr int unreadableStatus = 2;

// The JSON-RPC error code of every failure the bridge answers itself.
constexpr int bridgeErrorCode = -32000;

void writeAll(std::FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Checks the document at the path (relative to the working directory) with no app files
// beside it, and prints the result as pretty JSON.
int validateFile(const char* path)
{
    QFile file(QFile::decodeName(path));
    QByteArray bytes;
    bool read = file.open(QIODevice::ReadOnly);
    if (read) {
        bytes = file.readAll();
        read = file.error() == QFileDevice::NoError;
    }
    if (!read) {
        writeAll(stderr, QByteArray("Can't read ") + path + '\n');
        return unreadableStatus;
    }

    const ValidationResult result = Validator::check(bytes, {});
    writeAll(stdout, result.json().encoded(true) + '\n');
    return result.ok ? validStatus : notValidStatus;
}

bool isBlank(const std::string& line)
{
    return line.find_first_not_of(" \t") == std::string::npos;
}

// Bridge mode. Forwarding the session to the running program is not in this build: every
// request (a message with an id) is answered with an error that says so, notifications and
// lines that are not JSON get nothing, and the program ends when standard input does.
int runBridge()
{
    static const QString notForwarding = QStringLiteral(
        "This merrowby-mcp can't pass calls on to Merrowby yet. To check an app document, run "
        "merrowby-mcp validate <path to app.json>.");
    std::string line;
    while (std::getline(std::cin, line)) {
        if (isBlank(line))
            continue;
        const std::optional<JSONValue> message =
            JSONValue::parse(QByteArrayView(line.data(), qsizetype(line.size())));
        const JSONValue* id = message ? message->member(QStringLiteral("id")) : nullptr;
        if (!id || id->isNull())
            continue;
        const JSONValue error({{"code", bridgeErrorCode}, {"message", notForwarding}});
        const JSONValue answer({{"jsonrpc", "2.0"}, {"id", *id}, {"error", error}});
        writeAll(stdout, answer.encoded(false) + '\n');
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "validate") == 0)
        return validateFile(argv[2]);
    return runBridge();
}
