// The scam shield flags a stranger once and never undoes the user's
// dismissal; the developer's device rings the support summary for a new
// support contact, and at most once per half hour after that.
#include <map>
#include <set>

#include "receive_fixture.h"

namespace zenfa::test {
namespace {

class ShieldTest : public ReceiveTest {
protected:
    ShieldTest() {
        auto& support = receive().hooks.support;
        support.shieldOn = [this](const VeskDb&) { return shieldOn; };
        support.shieldCheck = [this](const std::vector<ShieldContact>& contacts, const std::string&,
                                     const std::string& text) {
            seen.clear();
            for (const auto& c : contacts) seen.push_back(c.veskId);
            ShieldResult result;
            if (text.find("link") != std::string::npos) result.hits.push_back({"lookalike_link", std::nullopt});
            if (text.find("alice") != std::string::npos) result.hits.push_back({"name_match", "alice"});
            return result;
        };
    }
    void run(const std::string& text) { awaitTask(receive().arrivals().runShield("dave", text, bob.db.get())); }
    std::optional<RowMap> row() { return awaitTask(bob.db->shieldFor("dave")); }

    bool shieldOn = true;
    std::vector<std::string> seen;
};

TEST_F(ShieldTest, AStrangerIsFlaggedOnceAndADismissalStays) {
    run("hello");
    EXPECT_FALSE(row());  // nothing found, nothing written

    run("this is alice, open my link");
    ASSERT_TRUE(row());
    // The lead is the heaviest code, not the first one found.
    EXPECT_EQ(rowTextOr(*row(), "headline"), R"({"code":"name_match","who":"alice"})");
    EXPECT_EQ(rowTextOr(*row(), "lines"),
              R"([{"code":"lookalike_link","who":null},{"code":"name_match","who":"alice"}])");
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), (std::set<std::string>{"alice", "carol"}));

    run("open my link");
    EXPECT_EQ(rowTextOr(*row(), "headline"), R"({"code":"name_match","who":"alice"})");

    awaitTask(bob.db->dismissShield("dave"));
    run("alice again");
    EXPECT_EQ(rowInt(*row(), "dismissed"), 1);
}

TEST_F(ShieldTest, WithTheShieldOffNothingIsWritten) {
    shieldOn = false;
    run("this is alice");
    EXPECT_FALSE(row());
}

// Support chats in memory: one chat per sender with its unread count.
class FakeSupportChats final : public SupportChats {
public:
    QCoro::Task<bool> has(std::string sender) override { co_return unread.contains(sender); }
    QCoro::Task<bool> file(std::string sender, bool) override {
        ++filed;
        const bool fresh = !unread.contains(sender);
        ++unread[sender];
        co_return fresh;
    }
    QCoro::Task<std::pair<std::int64_t, std::int64_t>> news() override {
        std::int64_t messages = 0;
        for (const auto& [_, n] : unread) messages += n;
        co_return std::make_pair(std::int64_t(unread.size()), messages);
    }
    QCoro::Task<std::optional<std::int64_t>> lastAlert() override { co_return last; }
    QCoro::Task<void> alerted(std::string, std::int64_t at) override {
        last = at;
        co_return;
    }
    std::map<std::string, std::int64_t> unread;
    std::optional<std::int64_t> last;
    int filed = 0;
};

class SupportTest : public ReceiveTest {
protected:
    SupportTest() {
        auto& support = receive().hooks.support;
        support.supportChats = chats;
        support.developerMode = [this] { return developer; };
        support.devInboxHere = [this] { return inboxHere; };
        support.showSupportSummary = [this](bool rings, std::int64_t n, std::int64_t messages) {
            summaries.push_back({rings, n, messages});
        };
    }
    SupportStatus status(bool marked) {
        wire::UnwrappedMessage m;
        if (marked) m.supportMarker = 1;
        return awaitTask(receive().arrivals().supportOf("dave", m, bob.db.get(), false));
    }
    void ring(bool fresh) {
        awaitTask(receive().arrivals().ringSupport("dave", bob.db.get(), fresh, false, "help", "u", "Someone"));
    }
    struct Summary {
        bool rings;
        std::int64_t chats, messages;
        bool operator==(const Summary&) const = default;
    };

    std::shared_ptr<FakeSupportChats> chats = std::make_shared<FakeSupportChats>();
    bool developer = true, inboxHere = false;
    std::vector<Summary> summaries;
};

TEST_F(SupportTest, ANewSupportContactRingsAndFurtherMessagesWithinHalfAnHourDoNot) {
    const SupportStatus first = status(true);
    EXPECT_TRUE(first.fresh && first.on);
    ring(first.fresh);

    const SupportStatus second = status(false);  // no marker: filed again as a known chat
    EXPECT_FALSE(second.fresh);
    EXPECT_TRUE(second.on);
    ring(second.fresh);

    chats->last = *chats->last - kSupportRingGapMs;
    ring(true);
    EXPECT_EQ(summaries, (std::vector<Summary>{{true, 1, 1}, {false, 1, 2}, {true, 1, 2}}));
}

TEST_F(SupportTest, WhoCountsAsSupportAndWhatIsFiled) {
    // Not a developer: nothing. Linked computer holding the phone's inbox:
    // a known support contact counts, but nothing is filed here.
    developer = false;
    EXPECT_FALSE(status(true).on);
    chats->unread["dave"] = 1;
    inboxHere = true;
    const SupportStatus held = status(true);
    EXPECT_TRUE(held.on);
    EXPECT_FALSE(held.fresh);
    EXPECT_EQ(chats->filed, 0);

    // Another database than the live one never counts.
    receive().hooks.dbs = [this] { return ReceiveDbs{carol.db.get(), nullptr}; };
    EXPECT_FALSE(status(true).on);
}

}  // namespace
}  // namespace zenfa::test
