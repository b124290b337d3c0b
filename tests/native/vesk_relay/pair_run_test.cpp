// Pair codes against a scripted relay: answers that do not open count as wrong
// tries until the share stops, and a shown code runs out.
#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>
#include <mutex>
#include <sstream>
#include <thread>

#include "fault_relay.h"
#include "pair_run.h"
#include "vesk_relay/relay_event.h"
#include "vesk_relay/relay_message.h"

namespace vesk::relay {
namespace {

using namespace std::chrono_literals;

// What the relay saw, written on the relay's thread and read on the test's.
class Seen {
public:
    void add(std::string text) {
        std::lock_guard lock(mutex_);
        texts_.push_back(std::move(text));
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return texts_.size();
    }
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// Reads the sharer's subscription and offer, acknowledges every event, and
// sends `forged` answers at the sharer's tag whose boxes open under no key.
test::FaultStep forgingRelay(int forged, Seen* seen) {
    return {true, [forged, seen](test::FaultConnection& c) {
                std::string sub, tag;
                for (std::string text = c.readText(); !text.empty(); text = c.readText()) {
                    auto m = nlohmann::json::parse(text);
                    if (m[0] == "REQ") {
                        sub = m[1];
                        tag = m[2]["#p"][0];
                        continue;
                    }
                    if (m[0] != "EVENT") continue;
                    seen->add(m[1]["content"]);
                    c.sendText(nlohmann::json::array({"OK", m[1]["id"], true, ""}).dump());
                    if (seen->size() != 1) continue;
                    for (int i = 0; i < forged; ++i) {
                        unsigned char point[crypto_core_ristretto255_BYTES];
                        crypto_core_ristretto255_random(point);
                        Bytes box(80);
                        randombytes_buf(box.data(), box.size());
                        Event e;
                        e.kind = 1059;
                        e.createdAt = static_cast<std::int64_t>(std::time(nullptr));
                        e.tags = {{"p", tag}};
                        e.content = "a " + toHex(point, sizeof point) + " " + toBase64(box);
                        signWithFreshKey(e);
                        c.sendText(nlohmann::json::array({"EVENT", sub, nlohmann::json::parse(eventToJson(e))}).dump());
                    }
                }
            }};
}

std::string waitFor(std::int64_t handle, const std::string& want, std::chrono::milliseconds wait = 10s) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    std::string got = pairStep(handle);
    while (got != want && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        got = pairStep(handle);
    }
    return got;
}

std::int64_t handleOf(const std::string& shareAnswer) {
    std::stringstream in(shareAnswer);
    std::string ok;
    std::int64_t handle = 0;
    in >> ok >> handle;
    return ok == "ok" ? handle : 0;
}

TEST(PairRun, AnswersThatDoNotOpenCountAsWrongTriesUntilTheShareStops) {
    ASSERT_GE(sodium_init(), 0);
    Seen seen;
    test::FaultRelay relay({forgingRelay(3, &seen)});
    pairTimes({});
    pairRelays(relay.url());
    const std::int64_t handle = handleOf(pairShare("aW52aXRl"));
    ASSERT_NE(handle, 0);
    EXPECT_EQ(waitFor(handle, "error: tries"), "error: tries");
    EXPECT_EQ(pairStep(handle), "error: tries");  // it stays ended
    // The offer, then a refusal for each forged answer: the third says the
    // code is spent. They reach the relay before the share is let go (a
    // cancel cuts what is still queued).
    ASSERT_TRUE([&] {
        for (int i = 0; i < 200 && seen.size() < 4; ++i) std::this_thread::sleep_for(50ms);
        return seen.size() == 4;
    }());
    EXPECT_EQ(pairCancel(handle), "ok");
    const auto texts = seen.texts();
    EXPECT_EQ(texts[0].rfind("o ", 0), 0u);
    EXPECT_EQ(texts[1].substr(texts[1].size() - 5), " code");
    EXPECT_EQ(texts[3].substr(texts[3].size() - 6), " tries");
}

TEST(PairRun, AShownCodeRunsOutAndOneWrongTryShowsInTheCount) {
    ASSERT_GE(sodium_init(), 0);
    Seen seen;
    test::FaultRelay relay({forgingRelay(1, &seen)});
    PairTimes times;
    times.life = 3s;
    pairTimes(times);
    pairRelays(relay.url());
    const std::int64_t handle = handleOf(pairShare("aW52aXRl"));
    ASSERT_NE(handle, 0);
    EXPECT_EQ(waitFor(handle, "wait 1"), "wait 1");
    EXPECT_EQ(waitFor(handle, "error: expired"), "error: expired");
    EXPECT_EQ(pairCancel(handle), "ok");
    pairTimes({});
}

}  // namespace
}  // namespace vesk::relay
