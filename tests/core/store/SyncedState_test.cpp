#include "core/store/SyncedState.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(SyncedStateTest, InboxNames)
{
    const struct {
        const char* name;
        bool reserved;
    } cases[] = {
        {"state-0123456789abcdef", true},
        {"state-ffffffffffffffff", true},
        {"state-0123456789abcde", false},   // 15 digits
        {"state-0123456789abcdef0", false}, // 17
        {"state-0123456789ABCDEF", false},  // upper case
        {"state-0123456789abcdeg", false},
        {"xstate-0123456789abcdef", false},
        {"State-0123456789abcdef", false},
        {"state-", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncedState::isInbox(QString::fromLatin1(c.name)), c.reserved);
    }
}

} // namespace
} // namespace merrowby
