#include "tools/merrowby-mcp/Endpoint.h"

#include "core/json/JSONValue.h"
#include "core/messaging/AppInstall.h"
#include "core/messaging/BuildStamp.h"
#include "core/store/StoreFiles.h"
#include "tools/merrowby-mcp/LoopbackExchange.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <signal.h>
#include <sys/types.h>

#include <chrono>

namespace merrowby {

namespace LoopbackProof {

QCoro::Task<Answer> ask(int port, QString token, double timeout)
{
    if (port < 0 || port > 65535)
        co_return Answer::other;
    const QString nonce = newNonce();
    const std::chrono::milliseconds limit(qint64(timeout * 1000));
    LoopbackExchange exchange(quint16(port), "GET", path, {{header, nonce.toLatin1()}}, {}, {limit, limit, limit});
    std::optional<QByteArray> body;
    // (No co_await inside a conditional expression: GCC 12 destroys its result twice.)
    if (co_await exchange.head())
        body = co_await exchange.readAll();
    switch (exchange.failure()) {
    case LoopbackExchange::Failure::refused:
        co_return Answer::notRunning;
    case LoopbackExchange::Failure::other:
        // Something answered, just not as HTTP; or nothing came in time.
        co_return exchange.receivedAny() ? Answer::other : Answer::noAnswer;
    case LoopbackExchange::Failure::tooLarge: // a proof request is a few bytes
        co_return Answer::noAnswer;
    case LoopbackExchange::Failure::none:
        break;
    }
    if (exchange.status() != 200 || !body)
        co_return Answer::other;
    const std::optional<JSONValue> value = JSONValue::parse(*body);
    const std::optional<QString> proofText = value ? (*value)["proof"].stringValue() : std::nullopt;
    if (!proofText || !check(*proofText, token, nonce))
        co_return Answer::other;
    co_return Answer::merrowby;
}

} // namespace LoopbackProof

namespace Endpoint {

namespace {

// The bridge's launches are started one at a time: this is the last one's process id.
qint64 lastLaunched = 0;

bool stillRunning(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

bool isProgram(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

std::optional<MCPConfig> readConfig()
{
    QFile file(QDir(StoreFiles::defaultRoot()).filePath(QStringLiteral("config.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return MCPConfig::decode(bytes);
}

QCoro::Task<Lookup> findEndpoint()
{
    const std::optional<MCPConfig> config = readConfig();
    if (!config)
        co_return Lookup{std::nullopt, LoopbackProof::Answer::notRunning};
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/mcp").arg(config->port), QUrl::StrictMode);
    if (config->port < 0 || config->port > 65535 || !url.isValid())
        co_return Lookup{std::nullopt, LoopbackProof::Answer::notRunning};

    const LoopbackProof::Answer answer = co_await LoopbackProof::ask(config->port, config->token, proofTimeout);
    if (answer != LoopbackProof::Answer::merrowby)
        co_return Lookup{std::nullopt, answer};
    co_return Lookup{Found{url, config->token}, answer};
}

Result<QString> programPath()
{
    // Symbolic links resolved: a bridge linked into PATH belongs to the install it links to.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // The program of the bridge's own build, which can't be older than the bridge.
    if (const QString beside = AppInstall::beside(self); isProgram(beside))
        return beside;
    const QString home = QDir::homePath();
    const std::optional<QString> found = AppInstall::installed(home, &isProgram);
    const AppInstall::Launch decision =
        AppInstall::launch(found.has_value(), found ? BuildStamp::read(*found) : std::nullopt, BuildStamp::read(self),
                           found ? AppInstall::shown(*found, home) : QString());
    if (decision.kind == AppInstall::Launch::Kind::refuse)
        return failed(decision.text);
    return *found;
}

QString backgroundLogPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The base directory rules: a relative value is ignored.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/merrowby/merrowby.log");
}

Result<> launchAppIfNeeded()
{
    const Result<QString> program = programPath();
    if (!program)
        return failed(program.error());
    if (stillRunning(lastLaunched))
        return {};

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const bool display = !environment.value(QStringLiteral("DISPLAY")).isEmpty()
                         || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (!display && !environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess process;
    process.setProgram(*program);
    process.setArguments({});
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::homePath());
    // Standard output is the agent's JSON-RPC channel: the program must never write there.
    process.setStandardInputFile(QProcess::nullDevice());
    // Its log goes to a file a person can find: nothing else reads what it writes.
    const QString log = backgroundLogPath();
    const bool logged = QDir().mkpath(QFileInfo(log).path());
    process.setStandardOutputFile(logged ? log : QProcess::nullDevice(), QIODevice::Append);
    process.setStandardErrorFile(logged ? log : QProcess::nullDevice(), QIODevice::Append);
    qint64 pid = 0;
    if (process.startDetached(&pid))
        lastLaunched = pid;
    return {};
}

} // namespace Endpoint
} // namespace merrowby
