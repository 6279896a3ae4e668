#include "core/cards/LinkOpener.h"
#include "core/grants/Grants.h"

#include <gtest/gtest.h>

#include <optional>

namespace merrowby {

namespace {

GrantSubject subject(const QStringList& declared, const QStringList& granted)
{
    return GrantSubject(QStringLiteral("notes"), declared, granted, std::nullopt, Origin::user());
}

const QStringList openURL{QStringLiteral("open:url")};

std::optional<QString> refusal(const GrantSubject& app, const QString& link)
{
    try {
        LinkOpener::check(app, link);
    } catch (const GrantDenied& denied) {
        EXPECT_EQ(denied.permission, QStringLiteral("open:url"));
        return denied.message;
    }
    return std::nullopt;
}

TEST(LinkOpenerTest, PassesWebAndMailLinksOnly)
{
    const GrantSubject app = subject(openURL, openURL);
    struct Case {
        const char* link;
        bool passes;
        const char* named = nullptr; // how the refusal names it; nullptr: as given
    } cases[] = {
        {"https://example.com/a?b=c", true},
        {"http://example.com", true},
        {"HTTPS://Example.com", true},
        {"mailto:someone@example.com", true},
        {"  https://example.com  ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"merrowby://card/notes", false},
        {"ftp://example.com", false},
        {"example.com", false},
        {"", false},
        {"https://", false},
        {"http:///path-without-host", false},
        // A password in the address is never repeated where the card shows the refusal.
        {"https://user:secret@example.com", false, "https://user:••••@example.com"},
        {"https://user@example.com", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::optional<QString> refused = refusal(app, QString::fromUtf8(c.link));
        EXPECT_EQ(!refused.has_value(), c.passes);
        if (refused) {
            EXPECT_EQ(*refused, QStringLiteral("'%1' isn't a web or mail link (https://, http:// or mailto:), so it "
                                               "can't be opened")
                                    .arg(QString::fromUtf8(c.named ? c.named : c.link)));
        }
    }
    EXPECT_EQ(LinkOpener::check(app, QStringLiteral(" https://example.com/x ")),
              QUrl(QStringLiteral("https://example.com/x")));
}

TEST(LinkOpenerTest, NeedsTheAppsPermissionFirst)
{
    EXPECT_EQ(refusal(subject({}, openURL), QStringLiteral("https://example.com")),
              QStringLiteral("'notes' doesn't declare 'open:url', so it can't do this"));
    EXPECT_EQ(refusal(subject(openURL, {}), QStringLiteral("https://example.com")),
              QStringLiteral("You haven't allowed 'notes' to open links"));
    // The permission is asked before the link is looked at.
    EXPECT_EQ(refusal(subject(openURL, {}), QStringLiteral("file:///x")),
              QStringLiteral("You haven't allowed 'notes' to open links"));
}

TEST(LinkOpenerTest, ContextOpenerOpensOnlyWhatPasses)
{
    QList<QUrl> opened;
    QStringList refused;
    const auto open = [&](const QUrl& url) { opened.append(url); };
    const auto refuse = [&](const QString& sentence) { refused.append(sentence); };

    const auto allowed = LinkOpener::forApp(subject(openURL, openURL), open, refuse);
    allowed(QUrl(QStringLiteral("https://example.com/page")));
    allowed(QUrl(QStringLiteral("file:///home/me/.ssh/id_ed25519")));
    allowed(QUrl(QStringLiteral("mailto:me@example.com")));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.com/page")));
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("mailto:me@example.com")));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("'file:///home/me/.ssh/id_ed25519' isn't a web or mail link")));

    opened.clear();
    refused.clear();
    const auto notGranted = LinkOpener::forApp(subject(openURL, {}), open, refuse);
    notGranted(QUrl(QStringLiteral("https://example.com")));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(refused, QStringList{QStringLiteral("You haven't allowed 'notes' to open links")});
}

} // namespace
} // namespace merrowby
