/*
 * Checks how a store hands payloads out against tickets and when each payload is freed. The
 * payloads of the first two tests are heap integers whose deleter counts, which tells a free by
 * the holder, by discard or by the end of the store from a leak. The counter is shared by the
 * tests, so each one that reads it sets it to zero first.
 */
#include "plugincore/ui/DeferredPayloads.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

int g_freedPayloads = 0;

void countFree(void* payload) {
    ++g_freedPayloads;
    delete static_cast<int*>(payload);
}

UI::DeferredPayloads::Payload countedPayload(int value) {
    return UI::DeferredPayloads::Payload(new int(value), &countFree);
}

TEST(DeferredPayloads, ATicketGivesItsPayloadBackOnce) {
    g_freedPayloads = 0;
    UI::DeferredPayloads store;
    const std::uintptr_t first = store.keep(countedPayload(1));
    const std::uintptr_t second = store.keep(countedPayload(2));
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(store.pending(), 2u);

    UI::DeferredPayloads::Payload taken = store.take(second);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*static_cast<int*>(taken.get()), 2);
    EXPECT_FALSE(store.take(second)) << "a message delivered twice finds nothing the second time";
    EXPECT_FALSE(store.take(0));
    EXPECT_EQ(store.pending(), 1u);
    // Taking passed ownership to the test, so this free comes from the taken pointer; the discard
    // below frees the other payload inside the store.
    taken.reset();
    EXPECT_EQ(g_freedPayloads, 1);
    store.discard(first);
    EXPECT_EQ(g_freedPayloads, 2);
    EXPECT_EQ(store.pending(), 0u);
}

// Messages that never arrive: their payloads go with the store, and a ticket
// of an earlier store finds nothing in a later one.
TEST(DeferredPayloads, PayloadsNeverDeliveredAreFreedWithTheStore) {
    g_freedPayloads = 0;
    std::uintptr_t earlier = 0;
    {
        UI::DeferredPayloads store;
        earlier = store.keep(countedPayload(7));
        store.keep(countedPayload(8));
    }
    EXPECT_EQ(g_freedPayloads, 2);
    UI::DeferredPayloads next;
    next.keep(countedPayload(9));
    // The later store holds a payload of its own, so a ticket number used again would find it
    // here.
    EXPECT_FALSE(next.take(earlier));
    EXPECT_EQ(next.pending(), 1u);
}

TEST(DeferredPayloads, AFlagByteCarriesItsFlag) {
    // Both values matter: a false flag must still come back as a payload that is there and holds
    // 0.
    for (const bool flag : {false, true}) {
        UI::DeferredPayloads store;
        const std::uintptr_t ticket = store.keep(UI::DeferredPayloads::flagByte(flag));
        const UI::DeferredPayloads::Payload byte = store.take(ticket);
        ASSERT_TRUE(byte);
        EXPECT_EQ(*static_cast<const std::uint8_t*>(byte.get()), flag ? 1 : 0);
    }
}

} // namespace
