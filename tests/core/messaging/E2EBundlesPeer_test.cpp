// Sealed app bundles against tests/peers/e2e-peer.mjs, an independent reading of envelopes on
// npm's @noble packages: it opens a bundle sealed here under the bundle subkey and associated
// data, and a bundle it seals opens here into a bundle that reads. Runs as ctest e2e_bundle_peer.

#include "core/messaging/E2EBundles.h"
#include "core/store/Bundles.h"
#include "tests/core/sealing/NodePeer.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1772357400, Qt::UTC);
const QString sender = QStringLiteral("dev_abcdef");

class E2EBundlesPeer : public NodePeer {
protected:
    E2EBundlesPeer() : NodePeer(QStringLiteral("e2e-peer.mjs"), QStringLiteral("e2e_bundle_peer")) {}

    void SetUp() override
    {
        NodePeer::SetUp();
        // GoogleTest's fatal failures and skips only return from the function they happen in, so a
        // skip inside NodePeer::SetUp still comes back here. Without this check the bundle would
        // be built for a test that won't run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Two rounds of next and adding give a ring with two epochs, so both sides must pick the
        // right key from several and not just take the only one.
        E2E::Keyring made;
        made = made.adding(made.next(now.addDays(-2)));
        keyring = made.adding(made.next(now.addDays(-1)));
        const auto exported = Bundles::exportApp(R"({"app":"tea","name":"Tea ☕","cards":{}})",
                                                 {{QStringLiteral("assets/leaf.txt"), QByteArray("green\n")}},
                                                 QByteArray("\x89PNG"), std::nullopt, now);
        // This must be a fatal assertion because the next line dereferences the result, and a
        // fatal failure in SetUp also keeps the test body from running with an empty bundle.
        ASSERT_TRUE(exported);
        const auto single = Bundles::json(*exported);
        ASSERT_TRUE(single);
        bundle = *single;
        // Taken over the exact bytes that get sealed, as 64 lowercase hex digits. The wrong hash
        // in the test has the same length, so only its value differs.
        hash = QString::fromLatin1(QCryptographicHash::hash(bundle, QCryptographicHash::Sha256).toHex());
    }

    // The peer is given these four fields to bind, and they must agree with what E2ESync binds for
    // the same bundle, or neither side opens the other's envelope.
    JSONValue aad(const QString& app, const QString& from, const QString& withHash) const
    {
        return JSONValue{{"kind", "bundle"}, {"app", app}, {"from", from}, {"hash", withHash}};
    }

    E2E::Keyring keyring;
    QByteArray bundle;
    QString hash;
};

TEST_F(E2EBundlesPeer, OpensTheBundlesWeSealAndWeOpenItsOwn)
{
    const E2ESync::Keys mine = E2ESync::Keys::make(sender, std::nullopt, keyring);
    const QString sealed = E2ESync::bundleText(bundle, mine, true, "tea", hash);
    const QString ring = QString::fromUtf8(keyring.json());
    // The three requests go in one batch and are answered by position, so adding or moving a
    // request shifts the indexes used below.
    const JSONArray answers = ask({
        JSONValue{{"op", "open"},
                  {"envelope", sealed},
                  {"keyring", ring},
                  {"purpose", "bundle"},
                  {"aad", aad("tea", sender, hash)}},
        // Bound to the sending device: read as from another, it doesn't open.
        JSONValue{{"op", "open"},
                  {"envelope", sealed},
                  {"keyring", ring},
                  {"purpose", "bundle"},
                  {"aad", aad("tea", "dev_7k2m9q", hash)}},
        JSONValue{{"op", "seal"},
                  {"plaintext", E2E::b64(bundle)},
                  {"keyring", ring},
                  {"purpose", "bundle"},
                  {"aad", aad("tea", "dev_7k2m9q", hash)}},
    });
    // The bundle crosses as base64 text inside JSON. A reply without plaintext turns into an empty
    // string and fails the comparison.
    EXPECT_EQ(E2E::unb64(answers[0]["plaintext"].stringValue().value_or(QString())), bundle);
    EXPECT_EQ(answers[1]["error"], JSONValue("bad_tag"));

    const QString theirs = answers[2]["envelope"].stringValue().value_or(QString());
    const E2ESync::Keys here = E2ESync::Keys::make(sender, std::nullopt, keyring);
    // The sender is the id the peer sealed under, not the id in the opening device's own keys.
    const QByteArray opened = E2ESync::openBundle(theirs, here, true, "tea", QStringLiteral("dev_7k2m9q"), hash);
    EXPECT_EQ(opened, bundle);
    const auto contents = Bundles::read(opened);
    ASSERT_TRUE(contents) << contents.error().toStdString();
    EXPECT_EQ(contents->app["name"], JSONValue("Tea ☕"));
    EXPECT_EQ(contents->files.value("assets/leaf.txt"), "green\n");
    try {
        E2ESync::openBundle(theirs, here, true, "tea", QStringLiteral("dev_7k2m9q"), QString(64, u'0'));
        ADD_FAILURE() << "opened under another hash";
    } catch (const E2ESync::Failure& failure) {
        EXPECT_EQ(failure.reason, "bad_tag");
    }
}

} // namespace
} // namespace merrowby
