// merrowby-mcp: the program an agent starts as its MCP server over standard input and output.
//
//   merrowby-mcp validate <app.json> [ignored...]   checks one app document and exits:
//                                                  0 valid, 1 not valid, 2 file not readable
//   merrowby-mcp --help | --version                 says what it is and exits
//   merrowby-mcp (anything else)                   bridge mode, until standard input ends
//
// In bridge mode standard output carries only JSON-RPC messages, one per line, and nothing is
// written to standard error; failures reach the agent as JSON-RPC errors, never as an exit
// status.

#include "core/json/JSONValue.h"
#include "core/messaging/BuildStamp.h"
#include "core/validate/Validator.h"
#include "tools/merrowby-mcp/Bridge.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>

using namespace merrowby;

namespace {

constexpr int validStatus = 0;
constexpr int notValidStatus = 1;
constexpr int unreadableStatus = 2;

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

const char usage[] =
    "Usage: merrowby-mcp                     run as an agent's MCP server: JSON-RPC messages, one per\n"
    "                                        line, on standard input and output, passed to Merrowby\n"
    "                                        (started in the background when it isn't running)\n"
    "       merrowby-mcp validate APP.json   check an app document and print its findings\n"
    "                                        (exit 0 valid, 1 not valid, 2 file not readable)\n"
    "       merrowby-mcp --help | --version\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "validate") == 0)
        return validateFile(argv[2]);
    // Only these two words: every other argument list is the bridge, as agents start it.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        writeAll(stdout, usage);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        writeAll(stdout, "merrowby-mcp " MERROWBY_VERSION "\n" + (BuildStamp::runningLabel() + u'\n').toUtf8());
        return 0;
    }
    // Standard error stays silent in bridge mode, Qt's own warnings included.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QCoreApplication application(argc, argv);
    QCoro::waitFor(Bridge::runBridge());
    return 0;
}
