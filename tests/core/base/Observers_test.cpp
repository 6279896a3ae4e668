/*
 * Checks who an Observers list calls, and when, as the Subscription handles returned by add are
 * dropped, reset, moved or outlive the list. A handle owns its handler's place in the list, so the
 * tests keep handles in locals whose scope decides how long each handler lasts. Handlers write to
 * a shared log, and the log's order is what gets compared. A second test picks handlers by the
 * tags they were added with.
 */
#include "core/base/Observers.h"

#include <QSet>
#include <QString>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace merrowby {

namespace {

using Heard = std::vector<std::string>;

// Each case plays its own list and handles and says what was heard, in order: the handlers'
// names, and "n" for the number of handlers the list holds where it looks.
TEST(ObserversTest, HandlesDecideWhoIsCalled)
{
    struct Case {
        const char* name;
        std::function<Heard()> run;
        Heard heard;
    };
    const Case cases[] = {
        {"a handle destroyed or reset ends its handler, once",
         [] {
             Heard heard;
             Observers<> list;
             Subscription kept = list.add([&] { heard.push_back("kept"); });
             {
                 Subscription dropped = list.add([&] { heard.push_back("dropped"); });
             }
             Subscription reset = list.add([&] { heard.push_back("reset"); });
             reset.reset();
             // The second reset finds nothing left to end and must not disturb the others; the
             // size of 1 counts only "kept".
             reset.reset();
             list.notify();
             heard.push_back(std::to_string(list.size()));
             return heard;
         },
         {"kept", "1"}},
        {"a moved handle carries its handler; the one moved from ends nothing",
         [] {
             Heard heard;
             Observers<> list;
             // Held in an optional so that the moved-from handle can be destroyed at a chosen
             // point, before the notify that shows the handler still lives.
             std::optional<Subscription> first(list.add([&] { heard.push_back("first"); }));
             Subscription moved = std::move(*first);
             first.reset();
             list.notify();
             // Moving onto a handle ends the handler it held.
             Subscription second = list.add([&] { heard.push_back("second"); });
             // "second" ends here without ever being heard, so the log gains only another "first"
             // and the size is 1.
             second = std::move(moved);
             list.notify();
             heard.push_back(std::to_string(list.size()));
             return heard;
         },
         {"first", "first", "1"}},
        {"a handler that ends itself is called this once, the others still",
         [] {
             Heard heard;
             Observers<> list;
             // Declared before the add because the handler captures it by reference to end itself.
             Subscription self;
             self = list.add([&] {
                 heard.push_back("self");
                 self.reset();
             });
             const Subscription other = list.add([&] { heard.push_back("other"); });
             list.notify();
             list.notify();
             return heard;
         },
         {"self", "other", "other"}},
        {"a handler ended by another during a delivery is still called in it, then not",
         [] {
             Heard heard;
             Observers<> list;
             Subscription victim;
             // Added ahead of the victim so that it runs first. The first delivery gives remover,
             // victim, though the victim's handle is already reset; the second gives remover
             // alone.
             const Subscription remover = list.add([&] {
                 heard.push_back("remover");
                 victim.reset();
             });
             victim = list.add([&] { heard.push_back("victim"); });
             list.notify();
             list.notify();
             return heard;
         },
         {"remover", "victim", "remover"}},
        {"a handler added during a delivery waits for the next",
         [] {
             Heard heard;
             Observers<> list;
             Subscription late;
             const Subscription adder = list.add([&] {
                 heard.push_back("adder");
                 // The size is 1 only in the first delivery. In the second it is 2, so the handler
                 // isn't added again and the log reads adder, then adder, late.
                 if (list.size() == 1)
                     late = list.add([&] { heard.push_back("late"); });
             });
             list.notify();
             list.notify();
             return heard;
         },
         {"adder", "adder", "late"}},
        {"handles outlive their list: ending them does nothing, and the list's reaction doesn't run",
         [] {
             Heard heard;
             // Both handles are declared outside the block, so the list is destroyed while they
             // still hold handlers.
             Subscription reset;
             Subscription destroyed;
             {
                 Observers<> list([&] { heard.push_back("ended"); });
                 reset = list.add([&] { heard.push_back("reset"); });
                 destroyed = list.add([&] { heard.push_back("destroyed"); });
             }
             reset.reset();
             // Moving a handle whose list is gone must be harmless too. The expected log is empty:
             // neither the handlers nor the reaction ran.
             Subscription moved = std::move(destroyed);
             return heard;
         },
         {}},
        {"the list's reaction runs after each end, with the handler gone",
         [] {
             Heard heard;
             // Lets the reaction look at the list it belongs to. It is set before any handler is
             // added, so it isn't null when the first one ends.
             Observers<>* watched = nullptr;
             Observers<> list([&] { heard.push_back("ended " + std::to_string(watched->size())); });
             watched = &list;
             Subscription first = list.add([] {});
             Subscription second = list.add([] {});
             first.reset();
             // Assigning an empty handle ends the held handler just as reset does. The sizes seen
             // are 1 after the first end and 0 after this one, so the ended handler is no longer
             // counted when the reaction runs.
             second = Subscription();
             return heard;
         },
         {"ended 1", "ended 0"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.run(), row.heard);
    }
}

TEST(ObserversTest, TagsChooseWhoIsCalled)
{
    Heard heard;
    Observers<QSet<QString>> list;
    const Subscription both = list.add([&] { heard.push_back("both"); }, {"mic", "camera"});
    const Subscription mic = list.add([&] { heard.push_back("mic"); }, {"mic"});
    // Makes a predicate over a handler's tags; notify calls the handlers whose tags satisfy it.
    // "camera" reaches only "both", while "mic" reaches the two in the order they were added.
    auto asks = [](const char* item) { return [item](const QSet<QString>& items) { return items.contains(item); }; };
    list.notify(asks("camera"));
    EXPECT_EQ(heard, (Heard{"both"}));
    list.notify(asks("mic"));
    EXPECT_EQ(heard, (Heard{"both", "both", "mic"}));
    EXPECT_TRUE(list.any(asks("mic")));
    // No handler carries this tag, so any gives false although the list isn't empty.
    EXPECT_FALSE(list.any(asks("idle")));
}

} // namespace
} // namespace merrowby
