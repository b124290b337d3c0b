// The own invite links of versions 2 and 3 and the reading of a version-4
// invite into link fields.
#include "app/state/app_state_links.h"

#include <gtest/gtest.h>

#include "app/db_core/db_test_support.h"
#include "app/engine/vesk_engine.h"

namespace zenfa {
namespace {

LinkSources fixed(std::string card, std::string key) {
    LinkSources s;
    s.card = [card]() -> QCoro::Task<std::string> { co_return card; };
    s.firstContactKey = [key](int) { return key; };
    return s;
}

TEST(OwnLinks, VersionThreeFallsBackToExactlyVersionTwoWithoutAFirstContactKey) {
    const std::string card = "AbC+/dE=";
    const std::string v2 = "zenfa://share?id=amber-river-stone&onion=abc.onion&v=2&bundle=AbC+/dE=";
    for (const char* key : {"", "error: no slot"}) {
        EXPECT_EQ(test::awaitTask(buildVeskUriV3("amber-river-stone", "abc.onion", 7, fixed(card, key))), v2) << key;
    }
    EXPECT_EQ(test::awaitTask(buildVeskUriV3("amber-river-stone", "abc.onion", 7, fixed(card, "f00d"))),
              "zenfa://share?id=amber-river-stone&onion=abc.onion&v=3&bundle=AbC+/dE=&fc=f00d");
}

LsInvite invite(bool withBlock) {
    LsInvite i;
    i.faceKey = LsBytes(32, 0x11);
    i.onionKey = LsBytes(32, 0x22);
    i.identityKey = LsBytes{0x05, 0xab, 0xcd};
    i.firstContactKey = LsBytes{0x01, 0x02};
    if (withBlock) i.block = LsBlock{};
    return i;
}

TEST(OwnLinks, AVersionFourInviteReadsIntoLinkFieldsOfTheRightShape) {
    LinkSources s;
    std::string id = "amber-river-stone", onion = "abcdef.onion";
    s.idFromEdPub = [&](const std::string&) { return id; };
    s.onionOfKey = [&](const std::string&) { return onion; };

    const auto fields = v4Parsed(invite(true), s);
    ASSERT_TRUE(fields);
    EXPECT_EQ(*fields, (LinkFields{{"id", "amber-river-stone"}, {"onion", "abcdef.onion"}, {"xpub", "abcd"},
                                   {"fc", "0102"}, {"v", "4"}}));
    EXPECT_FALSE(v4Parsed(invite(false), s));
    EXPECT_TRUE(v4Parsed(invite(false), s, false));

    LsInvite noFace = invite(true);
    noFace.faceKey.reset();
    EXPECT_FALSE(v4Parsed(noFace, s));
    for (const char* bad : {"amber-river-stone-sky", "Amber-river-stone", "amber--river-stone", "amber-river"}) {
        id = bad;
        EXPECT_FALSE(v4Parsed(invite(true), s)) << bad;
    }
    id = "amber-river-stone";
    onion = "abcdef.onion.example";
    EXPECT_FALSE(v4Parsed(invite(true), s));
}

TEST(OwnLinks, TheEnginesIdsHaveThePeerIdShape) {
    VeskEngine& engine = VeskEngine::instance();
    const LinkSources s = engineLinkSources(engine);
    const auto fields = v4Parsed(invite(true), s);
    ASSERT_TRUE(fields) << engine.idFromEdPub(std::string(64, '1'));
    EXPECT_TRUE(isPeerIdShape(fields->at(0).second));
    EXPECT_TRUE(fields->at(1).second.ends_with(".onion"));
}

}  // namespace
}  // namespace zenfa
