#pragma once

// The fixture of the tests that check this code against one of tests/peers' Node scripts on
// npm's @noble packages (e2e-peer.mjs and the scripts built on it): the cases go to the script
// as {"cases": [...]} on standard input and one result per case comes back as {"results": [...]}.

#include "core/json/JSONValue.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace merrowby {

class NodePeer : public ::testing::Test {
protected:
    // `script` is the file in tests/peers; `ctest` the ctest that installs the packages and runs
    // the suite, named when the suite is skipped.
    NodePeer(QString script, QString ctest) : m_scriptName(std::move(script)), m_ctest(std::move(ctest)) {}

    void SetUp() override
    {
        m_node = QStandardPaths::findExecutable(QStringLiteral("node"));
        const QDir peers(qEnvironmentVariable("MERROWBY_PEERS_DIR"));
        m_script = peers.filePath(m_scriptName);
        // Run by hand without the folder, the peer is skipped; the ctest names the folder, and
        // there a missing node or package fails rather than passing with nothing checked.
        if (qEnvironmentVariableIsEmpty("MERROWBY_PEERS_DIR"))
            GTEST_SKIP() << "ctest " << m_ctest.toStdString()
                         << " installs the @noble npm packages and sets MERROWBY_PEERS_DIR";
        ASSERT_FALSE(m_node.isEmpty()) << "node isn't installed";
        ASSERT_TRUE(QFileInfo::exists(m_script)) << m_script.toStdString();
        ASSERT_TRUE(QFileInfo::exists(peers.filePath(QStringLiteral("node_modules/@noble/ciphers/package.json"))))
            << "the @noble npm packages aren't installed in " << peers.path().toStdString();
    }

    // One answer per case, in order; a peer that fails or answers otherwise fails the test, and
    // the answers are then empty.
    JSONArray ask(const JSONArray& cases)
    {
        QProcess peer;
        peer.start(m_node, {m_script});
        EXPECT_TRUE(peer.waitForStarted(10000));
        peer.write(JSONValue{{QStringLiteral("cases"), JSONValue(cases)}}.encoded());
        peer.closeWriteChannel();
        EXPECT_TRUE(peer.waitForFinished(30000));
        const QByteArray out = peer.readAllStandardOutput();
        EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
        const std::optional<JSONValue> answer = JSONValue::parse(out);
        const JSONArray* results = answer ? (*answer)["results"].arrayValue() : nullptr;
        EXPECT_TRUE(results && results->size() == cases.size()) << out.toStdString();
        return results && results->size() == cases.size() ? *results : JSONArray(cases.size());
    }

private:
    QString m_scriptName;
    QString m_ctest;
    QString m_node;
    QString m_script;
};

} // namespace merrowby
