#include "app/system/DesktopOpener.h"

#include "tests/app/system/FakeOpener.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

std::optional<bool> open(const QUrl& address)
{
    std::optional<bool> opened;
    DesktopOpener::open(address, [&opened](bool result) { opened = result; });
    TestLoop::spinUntil([&] { return opened.has_value(); });
    return opened;
}

} // namespace

TEST(DesktopOpener, HandsTheAddressToXdgOpenAsOneArgumentAndHearsHowItEnded)
{
    TestLoop::ensureApp();
    const QUrl address("https://example.org/authorize?client_id=a b&state=x;$(touch y)");
    {
        FakeOpener opener(0);
        EXPECT_EQ(open(address), true);
        EXPECT_EQ(opener.arguments(), QStringList{address.toString(QUrl::FullyEncoded)});
    }
    {
        FakeOpener failing(4); // xdg-open: the action failed
        EXPECT_EQ(open(address), false);
    }
    {
        FakeOpener none(0);
        qputenv("PATH", QByteArray("/nonexistent"));
        EXPECT_EQ(open(address), false);
    }
}

} // namespace merrowby
