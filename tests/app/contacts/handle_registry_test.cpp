// Handles as typed and as the registry records them, the judging of one's own
// handle, and the people search over a scripted post.
#include <gtest/gtest.h>

#include "app/contacts/handle_registry.h"
#include "app/contacts/handle_repoint.h"
#include "app/db_core/db_test_support.h"
#include "core/util/json.h"

namespace zenfa {
namespace {

using test::awaitTask;

const std::string kHost = "zenfa.example";
const std::string kFace(64, 'a');
const std::string kV4 = "zenfa://share?v=4&i=AAAA";
const std::string kV2 = "zenfa://share?v=2&id=apple-bread-cloud&onion=x.onion&b=card";

// The engine's id of a key, as a table: only kFace has one.
std::string idOf(const std::string& key) { return key == kFace ? "apple-bread-cloud" : "other-words-here"; }
// The link reader: kV4 shows kFace.
std::optional<std::string> faceOf(std::string_view link) {
    if (link == kV4) return kFace;
    return std::nullopt;
}

std::string record(const std::string& handle, const std::string& key, const std::string& invite) {
    Json r = Json::object();
    r["names"] = Json::object();
    r["names"][handle] = key;
    r["invite"] = invite;
    return dumpJson(r);
}

TEST(HandleRegistry, TypedAndPastedHandles) {
    struct Case {
        std::string text;
        std::optional<std::string> handle;
    } cases[] = {
        {"@Alice_7/", "alice_7"},
        {"  @bob  ", "bob"},
        {"https://zenfa.example/@carol//", "carol"},
        {"HTTP://Zenfa.Example/@dave", "dave"},
        {"zenfa.example/@erin", "erin"},
        {"alice", std::nullopt},              // no at sign: a name, not a handle
        {"@al", std::nullopt},                // two characters
        {"@" + std::string(21, 'a'), std::nullopt},
        {"@a-b-c", std::nullopt},
        {"@abc'; DROP TABLE x;--", std::nullopt},
        {"@../../etc", std::nullopt},
        {"https://evil.example/@alice", std::nullopt},
        {"", std::nullopt},
        {"@", std::nullopt},
        {"@abc/def", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(handleFromInput(c.text, kHost), c.handle) << c.text;
    EXPECT_TRUE(looksLikePerson("  @x"));
    EXPECT_FALSE(looksLikePerson("x@"));
}

TEST(HandleRegistry, RecordsGiveOnlyInvitesOfTheNamedKey) {
    struct Case {
        std::string what, record;
        std::optional<std::string> link;
    } cases[] = {
        {"v4 face", record("alice", kFace, kV4), kV4},
        {"v4 upper-case entry", record("alice", std::string(64, 'A'), kV4), kV4},
        {"v4 other key", record("alice", std::string(64, 'b'), kV4), std::nullopt},
        {"v2 id of key", record("alice", kFace, kV2), kV2},
        {"v2 another id", record("alice", std::string(64, 'c'), kV2), std::nullopt},
        {"handle missing", record("bob", kFace, kV4), std::nullopt},
        {"not a share link", record("alice", kFace, "https://x/?v=4"), std::nullopt},
        {"entry not text", R"({"names":{"alice":7},"invite":"zenfa://share?v=4&i=AAAA"})", std::nullopt},
        {"names not object", R"({"names":[],"invite":"zenfa://share?v=4&i=AAAA"})", std::nullopt},
        {"not json", "{", std::nullopt},
        {"array", "[]", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(inviteFromRegistryJson(c.record, "alice", idOf, faceOf), c.link) << c.what;
}

TEST(HandleRegistry, ResolvingAnswersLinksOrTheirErrors) {
    struct Case {
        std::string handle, fetched;
        bool raise;
        std::string answer;
    } cases[] = {
        {"Alice", record("alice", kFace, kV4), false, kV4},
        {"al", "", false, "error: that is not a handle"},
        {"alice", "error: status 404", false, "error: nobody has claimed @alice"},
        {"alice", "error: status 429", false, "error: the registry is busy"},
        {"alice", "error: status 500", false, "error: couldn't reach the registry"},
        {"alice", "", true, "error: couldn't reach the registry"},
        {"alice", record("bob", kFace, kV4), false, "error: nobody has claimed @alice"},
    };
    for (const auto& c : cases) {
        std::string asked;
        RegistryFetch fetch = [&](std::string address) -> QCoro::Task<std::string> {
            asked = address;
            if (c.raise) throw std::runtime_error("gone");
            co_return c.fetched;
        };
        EXPECT_EQ(awaitTask(resolveHandle(c.handle, kHost, fetch, idOf, faceOf)), c.answer) << c.fetched;
        if (c.answer != "error: that is not a handle")
            EXPECT_EQ(asked, "https://zenfa.example/.well-known/zenfa.json?name=alice");
        else
            EXPECT_EQ(asked, "");
    }
}

TEST(HandleRegistry, JudgingOnesOwnHandle) {
    using H = HandleAtRegistry;
    struct Case {
        std::string what, answer, face;
        H at;
    } cases[] = {
        {"mine", record("alice", std::string(64, 'A'), kV4), kFace, H::mine},
        {"older invite", record("alice", kFace, kV2), kFace, H::stale},
        {"other key", record("alice", std::string(64, 'b'), kV4), kFace, H::foreign},
        {"404", "error: status 404", kFace, H::missing},
        {"other status", "error: status 500", kFace, H::unknown},
        {"no face key", record("alice", kFace, kV4), "", H::unknown},
        {"no entry", record("bob", kFace, kV4), kFace, H::unknown},
        {"garbage", "nonsense", kFace, H::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handleAtRegistryName(judgeHandle(c.answer, "alice", kV4, c.face)), handleAtRegistryName(c.at))
            << c.what;
}

TEST(HandleRegistry, QueriesAreCleanedOrRefused) {
    struct Case {
        std::string text;
        std::optional<std::string> query;
    } cases[] = {
        {"  ab \t  c  ", "ab c"},
        {"@@alice", std::nullopt},
        {"@Alice", "alice"},
        {"a.b", std::nullopt},  // two letters
        {std::string(33, 'a'), std::nullopt},
        {std::string(32, 'a'), std::string(32, 'a')},
        {"Ünïcødé", "ünïcødé"},
        {"アリス", "アリス"},
        {"bob's", std::nullopt},
        {"x_y-z", "x_y-z"},
    };
    for (const auto& c : cases) EXPECT_EQ(peopleQuery(c.text), c.query) << c.text;
}

TEST(HandleRegistry, SearchAnswersAreReadDefensively) {
    Json results = Json::array();
    for (int i = 0; i < 25; ++i) results.push_back({{"handle", "user" + std::to_string(i)}});
    results[0]["handle"] = "Capital";
    results[1]["name"] = std::string(41, 'n');
    results[1]["bio"] = "  a\u202E  b \n c ";
    results[1]["verified"] = "true";
    results[1]["fp"] = "0123456789abc";
    results[2]["verified"] = true;
    auto people = parsePeople(dumpJson(Json{{"results", results}}));
    ASSERT_EQ(people.size(), 20u);
    EXPECT_EQ(people[0].handle, "user1");
    EXPECT_EQ(people[0].name, std::string(40, 'n'));
    EXPECT_EQ(people[0].bio, "a b c");
    EXPECT_FALSE(people[0].verified);
    EXPECT_EQ(people[0].fp, "012345678");
    EXPECT_TRUE(people[1].verified);
    EXPECT_EQ(people[19].handle, "user20");
    EXPECT_TRUE(parsePeople("{\"results\":7}").empty());
    EXPECT_TRUE(parsePeople("[]").empty());
}

TEST(HandleRegistry, SearchErrorsTellWhatHappened) {
    struct Case {
        std::string query, answer;
        bool raise;
        PeopleError error;
        std::size_t found;
        bool asked;
    } cases[] = {
        {"alice", R"({"results":[{"handle":"alice"}]})", false, PeopleError::none, 1, true},
        {"al", "", false, PeopleError::none, 0, false},
        {"alice", "error: status 429", false, PeopleError::busy, 0, true},
        {"alice", "error: no tor", false, PeopleError::offline, 0, true},
        {"alice", "error: status 500", false, PeopleError::unreachable, 0, true},
        {"alice", "", true, PeopleError::unreachable, 0, true},
    };
    for (const auto& c : cases) {
        std::string address, body;
        RegistryPost post = [&](std::string a, std::string b) -> QCoro::Task<std::string> {
            address = a;
            body = b;
            if (c.raise) throw std::runtime_error("gone");
            co_return c.answer;
        };
        auto found = awaitTask(searchPeople(c.query, kHost, post));
        EXPECT_EQ(found.error, c.error) << c.answer;
        EXPECT_EQ(found.people.size(), c.found) << c.answer;
        EXPECT_EQ(!address.empty(), c.asked);
        if (c.asked) {
            EXPECT_EQ(address, "https://zenfa.example/handle/search");
            EXPECT_EQ(body, R"({"q":"alice"})");
        }
    }
}

}  // namespace
}  // namespace zenfa
