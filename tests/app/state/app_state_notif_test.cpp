// Notification taps: what a chat id opens, and taps made while locked.
#include "app/state/app_state_notif.h"

#include <gtest/gtest.h>

#include <map>

#include "app/db_core/db_test_support.h"
#include "app/lock/lock_guard.h"
#include "support/event_loop.h"

namespace zenfa {
namespace {

RowMap contact(const std::string& id, std::int64_t accepted, std::int64_t blocked = 0, std::int64_t archived = 0) {
    return RowMap{{"vesk_id", id}, {"accepted", accepted}, {"blocked", blocked}, {"archived", archived}};
}

class NotifTest : public ::testing::Test {
protected:
    NotifTest() {
        NotifLookups& l = notifLookups();
        l.currentChatPeer = [this] { return onScreen; };
        l.groupExists = [](std::string g) -> QCoro::Task<bool> { co_return g == "g1"; };
        l.contacts = [this]() -> QCoro::Task<RowList> { co_return accepted; };
        l.getContact = [this](std::string peer) -> QCoro::Task<std::optional<RowMap>> {
            auto it = rows.find(peer);
            if (it == rows.end()) co_return std::nullopt;
            co_return it->second;
        };
        l.chatOfNotifTag = [this](std::string tag) -> QCoro::Task<std::optional<std::string>> {
            ++tagLooks;
            if (tag == "broken") throw std::runtime_error("no table");
            co_return tag == "tagA" ? std::optional<std::string>("ann-bay-cod") : std::nullopt;
        };
        l.ringOf = [this](std::int64_t id, std::string) -> QCoro::Task<std::optional<std::string>> {
            if (ringFails) throw std::runtime_error("gone");
            co_return "uid-" + std::to_string(id);
        };
        openNotifChat() = [this](const std::string& chat, std::optional<std::string> landOn) {
            opened.emplace_back(chat, landOn.value_or(""));
        };
        openNotifList() = [this] { ++lists; };
    }
    ~NotifTest() override {
        notifLookups() = {};
        openNotifChat() = nullptr;
        openNotifList() = nullptr;
    }

    std::optional<std::string> onScreen;
    RowList accepted{contact("ann-bay-cod", 1)};
    std::map<std::string, RowMap> rows{{"new-one-here", contact("new-one-here", 0)},
                                       {"blo-cked-one", contact("blo-cked-one", 0, 1)},
                                       {"arc-hived-one", contact("arc-hived-one", 0, 0, 1)}};
    int tagLooks = 0, lists = 0;
    bool ringFails = false;
    std::vector<std::pair<std::string, std::string>> opened;
};

TEST_F(NotifTest, AChatIdOpensItsChatItsGroupTheRequestsOrNothing) {
    using K = NotifTarget::Kind;
    const std::vector<std::pair<std::string, std::optional<K>>> cases = {
        {"ann-bay-cod", K::chat},   {"group:g1", K::group},        {"group:", std::nullopt},
        {"group:gone", std::nullopt}, {"new-one-here", K::requests}, {"blo-cked-one", std::nullopt},
        {"arc-hived-one", std::nullopt}, {"nobody-at-all", std::nullopt},
    };
    for (const auto& [chat, kind] : cases) {
        const auto target = test::awaitTask(notifTargetFor(chat));
        EXPECT_EQ(target ? std::optional<K>(target->kind) : std::nullopt, kind) << chat;
    }
    EXPECT_EQ(test::awaitTask(notifTargetFor("group:g1"))->groupId, "g1");
    onScreen = "ann-bay-cod";
    EXPECT_FALSE(test::awaitTask(notifTargetFor("ann-bay-cod")));
}

TEST_F(NotifTest, TapsWhileLockedOpenTheChatOnceAfterTheUnlock) {
    bool locked = true;
    LockGuard guard([&] { return locked; });
    test::awaitTask(openChatForNotif(std::string("tagA"), 4, guard));
    test::awaitTask(openChatForNotif(std::string("tagA"), 4, guard));
    EXPECT_TRUE(opened.empty());
    locked = false;
    guard.lifted();
    ASSERT_TRUE(test::spinUntil([&] { return !opened.empty(); }));
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{"ann-bay-cod", "uid-4"}}));
}

TEST_F(NotifTest, TheListAndSupportPayloadsNeedNoTagAndFailedLookUpsOpenLess) {
    LockGuard guard([] { return false; });
    test::awaitTask(openChatForNotif(std::string("l"), std::nullopt, guard));
    EXPECT_EQ(lists, 1);
    test::awaitTask(openChatForNotif(std::string("support:"), std::nullopt, guard));
    EXPECT_EQ(tagLooks, 0);
    test::awaitTask(openChatForNotif(std::string("broken"), 1, guard));
    test::awaitTask(openChatForNotif(std::nullopt, 1, guard));
    ringFails = true;
    test::awaitTask(openChatForNotif(std::string("tagA"), 9, guard));
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{"support:", ""}, {"ann-bay-cod", ""}}));
}

}  // namespace
}  // namespace zenfa
