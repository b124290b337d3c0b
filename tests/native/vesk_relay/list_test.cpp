// The relay list forms: tiers split by "|", onion relays marked, bad or
// repeated entries left out.
#include <gtest/gtest.h>

#include "vesk_relay/relay_list.h"

namespace vesk::relay {
namespace {

TEST(RelayList, BalancedFormHasTwoTiers) {
    auto list = parseRelayList("wss://a.example,wss://b.example|wss://c.example, wss://d.example:7447/n?x=1 ,wss://e.example,wss://f.example");
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].tier, 0);
    EXPECT_EQ(list[1].tier, 0);
    for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(list[i].tier, 1) << i;
    EXPECT_TRUE(list[0].tls);
    EXPECT_EQ(list[0].port, "443");
    EXPECT_EQ(list[0].target, "/");
    EXPECT_EQ(list[3].url, "wss://d.example:7447/n?x=1");
    EXPECT_EQ(list[3].host, "d.example");
    EXPECT_EQ(list[3].port, "7447");
    EXPECT_EQ(list[3].target, "/n?x=1");
}

TEST(RelayList, PrivateFormIsOneTierWithOnionRelays) {
    auto list = parseRelayList("ws://abcdefghij.onion,ws://klmnopqrst.onion/,wss://own.example,ws://127.0.0.1:7000");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[0].onion);
    EXPECT_TRUE(list[1].onion);
    EXPECT_FALSE(list[2].onion);
    EXPECT_FALSE(list[0].tls);
    EXPECT_EQ(list[0].port, "80");
    for (const auto& e : list) EXPECT_EQ(e.tier, 0);
    EXPECT_EQ(list[3].port, "7000");
}

TEST(RelayList, BadAndRepeatedEntriesAreLeftOut) {
    auto list = parseRelayList(
        "http://x.example,wss://,wss://u@x.example,wss://x.example:0,wss://x.example:99999,wss://x y.example,"
        ",,wss://ok.example,wss://ok.example,ws://[::1]:9000/r");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].host, "ok.example");
    EXPECT_EQ(list[1].host, "::1");
    EXPECT_EQ(list[1].port, "9000");
    EXPECT_TRUE(parseRelayList("").empty());
    EXPECT_TRUE(parseRelayList(" | ").empty());
}

}  // namespace
}  // namespace vesk::relay
