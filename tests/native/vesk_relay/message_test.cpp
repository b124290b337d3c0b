// Reading relay messages: every malformed form reads as nothing; the good
// ones keep their parts. Writing client messages in the NIP-01 shapes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vesk_relay/relay_message.h"

namespace vesk::relay {
namespace {

std::string hex(char c, std::size_t n) { return std::string(n, c); }

std::string eventJson(const std::string& patch) {
    nlohmann::json e = {{"id", hex('a', 64)},   {"pubkey", hex('b', 64)}, {"created_at", 1700000000}, {"kind", 1059},
                        {"tags", nlohmann::json::array({nlohmann::json::array({"p", "x"})})}, {"content", "c"},         {"sig", hex('c', 128)}};
    if (!patch.empty()) e.merge_patch(nlohmann::json::parse(patch));
    return e.dump();
}

TEST(RelayMessage, MalformedMessagesReadAsNothing) {
    const std::string id = hex('a', 64);
    const std::vector<std::string> bad = {
        "",
        "not json",
        "{}",
        "[]",
        "[1]",
        R"(["EVENT"])",
        R"(["EVENT","s"])",
        R"(["EVENT",1,)" + eventJson("") + "]",
        R"(["EVENT","s",)" + eventJson("") + R"(,"extra"])",
        R"(["EVENT","s",)" + eventJson(R"({"id":"abc"})") + "]",
        R"(["EVENT","s",)" + eventJson(R"({"id":")" + hex('A', 64) + R"("})") + "]",
        R"(["EVENT","s",)" + eventJson(R"({"sig":")" + hex('c', 127) + R"("})") + "]",
        R"(["EVENT","s",)" + eventJson(R"({"created_at":-1})") + "]",
        R"(["EVENT","s",)" + eventJson(R"({"created_at":1.5})") + "]",
        R"(["EVENT","s",)" + eventJson(R"({"created_at":"1"})") + "]",
        R"(["EVENT","s",)" + eventJson(R"({"kind":70000})") + "]",
        R"(["EVENT","s",)" + eventJson(R"({"tags":[["p",1]]})") + "]",
        R"(["EVENT","s",)" + eventJson(R"({"tags":["p"]})") + "]",
        R"(["EVENT","s",)" + eventJson(R"({"content":null})") + "]",
        R"(["OK","short",true])",
        R"(["OK",")" + id + R"(","true"])",
        R"(["EOSE"])",
        R"(["EOSE",1])",
        R"(["NOTICE"])",
        R"(["WHAT","s"])",
        "[\"NOTICE\",\"\xff\xfe\"]",
        R"(["NOTICE","x"])" + std::string(kMaxRelayMessage, ' '),
    };
    for (const auto& text : bad) EXPECT_FALSE(parseRelayMessage(text)) << text.substr(0, 200);
}

TEST(RelayMessage, GoodMessagesKeepTheirParts) {
    auto event = parseRelayMessage(R"(["EVENT","live",)" + eventJson("") + "]");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, RelayMessage::Kind::Event);
    EXPECT_EQ(event->subscription, "live");
    EXPECT_EQ(event->event.kind, 1059);
    EXPECT_EQ(event->event.tags, (Tags{{"p", "x"}}));

    auto ok = parseRelayMessage(R"(["OK",")" + hex('d', 64) + R"(",false,"blocked: no"])");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->kind, RelayMessage::Kind::Ok);
    EXPECT_FALSE(ok->accepted);
    EXPECT_EQ(ok->text, "blocked: no");

    auto eose = parseRelayMessage(R"(["EOSE","c1"])");
    ASSERT_TRUE(eose);
    EXPECT_EQ(eose->kind, RelayMessage::Kind::Eose);
    EXPECT_EQ(eose->subscription, "c1");

    auto closed = parseRelayMessage(R"(["CLOSED","c2","error: too many"])");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->kind, RelayMessage::Kind::Closed);
    EXPECT_EQ(closed->text, "error: too many");
}

TEST(RelayMessage, ClientMessagesHaveTheStandardShape) {
    Filter filter;
    filter.kinds = {1059};
    filter.pTags = {"aa", "bb"};
    filter.since = 100;
    filter.limit = 5;
    auto req = nlohmann::json::parse(reqMessage("live", {filter, Filter{{1}, {}, std::nullopt, 200, std::nullopt}}));
    EXPECT_EQ(req, nlohmann::json::parse(
                       R"(["REQ","live",{"kinds":[1059],"#p":["aa","bb"],"since":100,"limit":5},{"kinds":[1],"until":200}])"));
    EXPECT_EQ(closeMessage("c1"), R"(["CLOSE","c1"])");
}

}  // namespace
}  // namespace vesk::relay
