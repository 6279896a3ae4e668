// The inbox rules behind a real loopback listener, asked by curl the way local programs and
// browsers ask: a listener like an inbox's port, which answers the proof request, refuses what
// the rules refuse, caps the body, keeps one rate limiter and hands the body to the inbox.

#include "core/async/BootClock.h"
#include "core/messaging/Inbox.h"
#include "core/messaging/LoopbackProof.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace merrowby {

namespace {

// The listener answers the proof with this token and the proof test checks with it, so both must
// use the same one.
const QString token = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Header names are kept as the client spelled them. Two spellings of one name are two entries,
// while a repeat in the same spelling replaces the earlier value.
struct Request {
    QString method;
    QString path;
    QMap<QString, QString> headers;
    QByteArray body;
};

// Reads up to the blank line that ends the head, parses it, then reads the rest of the body. None
// means the connection ended or failed before the head was complete, the head grew past the cap,
// or the request line has fewer than two words.
std::optional<Request> readRequest(int fd)
{
    // 1,048,576 bytes, well above Inbox::maxPayload, so that a body one byte too long is read
    // whole and refused by the size rule instead of being cut here. It is checked before a chunk
    // is added, so the buffer can pass it by up to 4096 bytes.
    static constexpr qsizetype cap = 1 << 20;
    QByteArray bytes;
    char chunk[4096];
    qsizetype headEnd = -1;
    // Searches the whole buffer after each read, so a blank line split over two reads is still
    // found.
    while ((headEnd = bytes.indexOf("\r\n\r\n")) < 0) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0 || bytes.size() > cap)
            return std::nullopt;
        bytes.append(chunk, got);
    }
    Request request;
    const QList<QByteArray> lines = bytes.left(headEnd).split('\n');
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    if (start.size() < 2)
        return std::nullopt;
    request.method = QString::fromLatin1(start[0]);
    request.path = QString::fromLatin1(start[1]);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QString name = QString::fromLatin1(lines[i].left(colon).trimmed());
        const QString value = QString::fromLatin1(lines[i].mid(colon + 1).trimmed());
        request.headers.insert(name, value);
        if (name.compare(u"content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // The last read of the head may already hold the start of the body; 4 is the length of the
    // blank line's marker.
    request.body = bytes.mid(headEnd + 4);
    // A client that closes early leaves a short body, which is returned as it is.
    while (request.body.size() < length && request.body.size() <= cap) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        request.body.append(chunk, got);
    }
    return request;
}

// The reason goes into the status line, which is where the tests read it. An explicit length, also
// when it is zero, tells curl where the answer ends. MSG_NOSIGNAL turns a write to a closed
// connection into an error instead of a signal that would end the test program.
void answer(int fd, int status, const QString& reason, const QByteArray& body = {})
{
    const QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason.toUtf8()
                            + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
                            + body;
    ::send(fd, text.constData(), size_t(text.size()), MSG_NOSIGNAL);
}

// One listener on a free loopback port, answering one connection at a time on its own thread.
class PortListener {
public:
    // The address starts with port 0, so the system picks a free port and getsockname reads it
    // back. If a step fails, `port` stays 0 and no thread starts, which SetUp and the flood test
    // check for.
    PortListener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_socket, 16) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        // Set before the thread starts and not written afterwards, so it can be read without the
        // lock.
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: the flag is set, the shutdown wakes the thread waiting in accept, the
    // join waits for it, and only then is the socket closed, so the thread can't use a descriptor
    // number that has been given out again.
    ~PortListener()
    {
        m_stopping = true;
        ::shutdown(m_socket, SHUT_RDWR);
        // There is no thread to join when the constructor gave up early.
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_socket);
    }

    // Returns a copy taken under the lock, since the listener's thread replaces the value while a
    // test may be reading it.
    JSONValue value() const
    {
        std::lock_guard guard(m_lock);
        return m_value;
    }

    int port = 0;

private:
    // The order of the branches decides the answer. The proof comes before the refusals, because
    // its GET would otherwise get a 405. The limiter comes last, so refused or oversize requests
    // don't use up one of the ten places in a second.
    void serve()
    {
        const JSONValue source{{QStringLiteral("inbox"), "hooks"}, {QStringLiteral("mode"), "push"}};
        while (!m_stopping) {
            const int fd = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            // Also the way out after the destructor's shutdown.
            if (fd < 0)
                return;
            // A request that can't be read gets no answer; its connection is just closed.
            if (const std::optional<Request> request = readRequest(fd)) {
                if (Inbox::isPortProof(request->path, request->method)) {
                    // This lookup is by exact spelling, so the client must send the header name as
                    // LoopbackProof::header writes it.
                    const QString nonce = request->headers.value(QString::fromLatin1(LoopbackProof::header));
                    answer(fd, 200, QStringLiteral("OK"), LoopbackProof::proof(token, nonce).toUtf8());
                } else if (const std::optional<Refusal> refusal =
                               Inbox::portRefusal(request->method, request->headers)) {
                    answer(fd, refusal->status, refusal->reason);
                } else if (request->body.size() > Inbox::maxPayload) {
                    answer(fd, 413, QString::fromLatin1(Inbox::tooLargeReason));
                } else if (!m_limit.allow(BootClock::now())) {
                    // Only this thread touches the limiter, so it needs no lock.
                    answer(fd, 429, QString::fromLatin1(Inbox::tooFastReason));
                } else {
                    std::lock_guard guard(m_lock);
                    // The stored value is passed in and replaced by the result, which is how
                    // pushed events build up.
                    m_value = Inbox::receive(request->body, source, m_value, QDateTime::currentDateTimeUtc());
                    answer(fd, 200, QStringLiteral("OK"));
                }
            }
            ::close(fd);
        }
    }

    int m_socket = -1;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
    // One limiter for the whole listener, not one per connection.
    Inbox::RateLimit m_limit;
    mutable std::mutex m_lock;
    JSONValue m_value;
};

// curl's status lines, one per request it made.
QStringList curl(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    // `-i` puts the response headers on standard output, where the status lines are picked out
    // below. One run with several URLs gives one line for each answer.
    process.start(QStringLiteral("curl"), QStringList{"-sS", "-i", "--max-time", "10"} + arguments);
    process.write(input);
    // Ends curl's input; a body read with `@-` is complete only then.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    QStringList statuses;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("HTTP/"))
            statuses.append(QString::fromUtf8(line.trimmed()));
    return statuses;
}

// Each test gets its own listener, so the stored value and the limiter start empty.
class InboxPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A machine without curl skips these tests instead of failing them.
        if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
            GTEST_SKIP() << "curl is not installed";
        ASSERT_GT(listener.port, 0);
        url = QStringLiteral("http://127.0.0.1:%1/any/path").arg(listener.port);
    }

    PortListener listener;
    QString url;
};

TEST_F(InboxPortTest, ProgramsOnThisMachinePostAndPagesAndOtherHostsAreRefused)
{
    struct Case {
        QStringList arguments;
        const char* status;
    };
    // Without `-d` curl sends a GET, hence the first 405. An empty `Host:` makes curl leave the
    // header out, and a request without one is accepted. The page rules react to Origin or a
    // Sec-Fetch header even when the host is a local one.
    const Case cases[] = {
        {{"-d", R"({"n":1})"}, "HTTP/1.1 200 OK"},
        {{"-d", "plain words\n", "-H", "Host: localhost."}, "HTTP/1.1 200 OK"},
        {{"--http1.0", "-H", "Host:", "-d", "2"}, "HTTP/1.1 200 OK"},
        {{}, "HTTP/1.1 405 POST the event as the body"},
        {{"-X", "PUT", "-d", "x"}, "HTTP/1.1 405 POST the event as the body"},
        {{"-d", "x", "-H", "Origin: https://page.example"},
         "HTTP/1.1 403 Web pages can't post here. Send from a program on this computer"},
        {{"-d", "x", "-H", "Sec-Fetch-Mode: no-cors", "-H", "Host: 127.0.0.1"},
         "HTTP/1.1 403 Web pages can't post here. Send from a program on this computer"},
        {{"-d", "x", "-H", "sec-fetch-site: cross-site"},
         "HTTP/1.1 403 Web pages can't post here. Send from a program on this computer"},
        {{"-d", "x", "-H", "Host: rebound.example"}, "HTTP/1.1 403 Send to 127.0.0.1 or localhost"},
        {{"-d", "x", "-H", "Host: [::1]evil"}, "HTTP/1.1 403 Send to 127.0.0.1 or localhost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(curl(c.arguments + QStringList{url}), QStringList{QString::fromLatin1(c.status)});
    }
    // Only the three accepted posts reached the inbox, newest first.
    EXPECT_EQ(listener.value(), (JSONValue(JSONArray{JSONValue(2), JSONValue("plain words"),
                                                     JSONValue(JSONValue{{QStringLiteral("n"), 1}})})));
}

TEST_F(InboxPortTest, ProofOversizeBodiesAndFloodsAreAnsweredByTheRules)
{
    // The proof is keyed by the inbox's token, and it is only the proof at exactly GET /proof.
    const QString nonce = LoopbackProof::newNonce();
    // Run directly, because the helper returns status lines only. Without `-i` the output is just
    // the body, which is the proof.
    QProcess process;
    process.start(QStringLiteral("curl"), {"-sS", "--max-time", "10", "-H",
                                           QString::fromLatin1(LoopbackProof::header) + QStringLiteral(": ") + nonce,
                                           QStringLiteral("http://127.0.0.1:%1/proof").arg(listener.port)});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_TRUE(LoopbackProof::check(QString::fromUtf8(process.readAllStandardOutput()), token, nonce));
    EXPECT_EQ(curl({QStringLiteral("http://127.0.0.1:%1/proof/").arg(listener.port)}),
              QStringList{"HTTP/1.1 405 POST the event as the body"});

    // `--data-binary` sends standard input unchanged, so the body is exactly one byte over the
    // limit; the next request sends exactly the limit and passes.
    EXPECT_EQ(curl({"--data-binary", "@-", url}, QByteArray(Inbox::maxPayload + 1, 'x')),
              QStringList{"HTTP/1.1 413 Events are at most 64 KB"});
    EXPECT_EQ(curl({"--data-binary", "@-", url}, QByteArray(Inbox::maxPayload, 'x')), QStringList{"HTTP/1.1 200 OK"});

    // A burst of 15 posts in one run to a fresh inbox: within one second the limiter lets
    // exactly ten through.
    PortListener fresh;
    ASSERT_GT(fresh.port, 0);
    // One process posts to all 15 URLs with the same body, which saves starting curl 15 times and
    // keeps the burst short.
    QStringList burst{"-d", "{}"};
    for (int i = 0; i < 15; ++i)
        burst.append(QStringLiteral("http://127.0.0.1:%1/").arg(fresh.port));
    // The clock also covers starting and ending curl, so `took` is never shorter than the time
    // between the first and last post.
    const double started = BootClock::now();
    const QStringList statuses = curl(burst);
    const double took = BootClock::now() - started;
    ASSERT_EQ(statuses.size(), 15);
    const qsizetype allowed = statuses.count(QStringLiteral("HTTP/1.1 200 OK"));
    // Each post must be either accepted or refused by the limiter, with no third outcome.
    EXPECT_EQ(allowed + statuses.count(QStringLiteral("HTTP/1.1 429 More than 10 events a second: dropped")), 15);
    if (took < 1.0)
        EXPECT_EQ(allowed, 10);
    else // a machine too busy to post 15 times in a second still gets no more than ten a second
        EXPECT_LE(double(allowed), 10 * std::ceil(took));
}

} // namespace
} // namespace merrowby
