// The vault host and the vault's life: file paths, keys, file moves, making
// a vault with its seal keys and PIN entry, destroying it, and the job order.
#include "vault_fixture.h"

#include <regex>

#include "core/sql/connection.h"

namespace zenfa::test {
namespace {

using vault::chatFilePath;

TEST(VaultHost, ChatFilePathsStayInsideTheContainersFolders) {
    EXPECT_EQ(chatFilePath("media/a/b.jpg", VeskContainer::everydayVault, "/docs"), "/docs/media_k3/a/b.jpg");
    EXPECT_EQ(chatFilePath("wallpapers/w.png", VeskContainer::decoyVault, "/docs"), "/docs/wallpapers_k4/w.png");
    EXPECT_EQ(chatFilePath("media/x", VeskContainer::everyday, "/docs"), "/docs/media/x");
    for (const char* bad : {"media/", "/media/a", "media/../a", "media/a/../../b", "photos/a", "media//etc/passwd",
                            "media", "media/..", "media\\..\\a"})
        EXPECT_FALSE(chatFilePath(bad, VeskContainer::everydayVault, "/docs")) << bad;
}

TEST(VaultHost, ANewVaultKeyIs64LowerHexDigits) {
    const std::string a = vault::newVaultKey(), b = vault::newVaultKey();
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{64}")));
    EXPECT_NE(a, b);
}

class VaultLifeTest : public VaultWorld {
protected:
    void SetUp() override {
        auto& hooks = vault::vaultHostHooks();
        saved = hooks;
        hooks.lockOn = [this] { return lockOn; };
        hooks.inDecoy = [] { return false; };
        hooks.setupVaultPin = [this](std::string pin, std::string key) -> QCoro::Task<bool> {
            lastKey = key;
            co_return pin == "1234";
        };
        hooks.clearVaultPin = [this]() -> QCoro::Task<void> {
            ++cleared;
            co_return;
        };
        vaultDb->close();  // the vault of the world stands aside; these tests make their own
        vaultOpen = false;
    }
    void TearDown() override { vault::vaultHostHooks() = saved; }
    // A vault stands there (a placeholder of random bytes may stand in its place).
    bool vaultFile() {
        if (awaitTask(VeskContainer::everydayVault.beyondItsPlace())) return true;
        const std::string path = VeskContainer::everydayVault.dbPathIn(docs.path());
        if (!std::filesystem::exists(path) || lastKey.empty()) return false;
        try {
            sql::Connection::open(path, "x'" + lastKey + "'");
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    vault::VaultHostHooks saved;
    bool lockOn = true;
    std::string lastKey;
    int cleared = 0;
};

TEST_F(VaultLifeTest, MakingTheEverydayVaultKeepsItsPrivateKeyInsideAndItsPublicKeyOutside) {
    std::filesystem::remove(VeskContainer::everydayVault.dbPathIn(docs.path()));
    writeFile(mediaDir(VeskContainer::everydayVault) + "/leftover.jpg");
    ASSERT_TRUE(awaitTask(work->createVault("1234")));
    EXPECT_FALSE(fileAt(mediaDir(VeskContainer::everydayVault) + "/leftover.jpg"));  // the old vault went first
    ASSERT_TRUE(work->madeVault());
    ASSERT_TRUE(router->publicKey());
    EXPECT_FALSE(RouterRows::meta(liveConn(), "priv"));
    auto made = awaitTask(vault::LiveVaultHost::instance().openVault(VeskContainer::everydayVault, lastKey));
    EXPECT_TRUE(RouterRows::meta(*awaitTask(made->open()), "priv"));
    made->close();

    // The hide picker may move chats into the vault just made.
    addPeerChat("alice");
    EXPECT_EQ(awaitTask(work->hideChats({}, {"alice"})), 1);
    EXPECT_TRUE(liveSide("alice").empty());

    awaitTask(work->vaultSetupDone());
    EXPECT_FALSE(work->madeVault());
    EXPECT_THROW(awaitTask(work->hideChats({}, {"bob"})), vault::VaultStateError);  // no vault at hand

    awaitTask(work->destroyVault());
    EXPECT_FALSE(vaultFile());
    EXPECT_EQ(router->route("alice", std::nullopt, nullptr, false), vault::RouteTo::dropped);
    EXPECT_FALSE(router->publicKey());
    EXPECT_GE(cleared, 2);
}

TEST_F(VaultLifeTest, ARefusedPinOrNoLockLeavesNoVaultBehind) {
    std::filesystem::remove(VeskContainer::everydayVault.dbPathIn(docs.path()));
    EXPECT_FALSE(awaitTask(work->createVault("9999")));
    EXPECT_FALSE(vaultFile());
    EXPECT_FALSE(router->publicKey());
    EXPECT_FALSE(work->madeVault());
    lockOn = false;
    try {
        awaitTask(work->createVault("1234"));
        ADD_FAILURE();
    } catch (const vault::VaultStateError& e) {
        EXPECT_STREQ(e.what(), "no app lock");
    }
}

TEST_F(VaultLifeTest, TheHostOpensOnlyAVaultThatExistsAndMakesTheDecoysWithoutKeys) {
    std::filesystem::remove(VeskContainer::everydayVault.dbPathIn(docs.path()));
    const auto& host = vault::LiveVaultHost::instance();
    EXPECT_THROW(awaitTask(host.openVault(VeskContainer::everydayVault, vault::newVaultKey())), vault::VaultStateError);
    EXPECT_FALSE(vaultFile());
    const std::string key = vault::newVaultKey();
    EXPECT_EQ(awaitTask(host.makeVault(VeskContainer::decoyVault, key)), "");
    auto decoy = awaitTask(host.openVault(VeskContainer::decoyVault, key));
    EXPECT_FALSE(RouterRows::meta(*awaitTask(decoy->open()), "priv"));
    decoy->close();
    EXPECT_THROW(awaitTask(host.putEntry(VeskContainer::decoyVault, "1", key)), vault::VaultStateError);

    const std::string from = docs.file("a.bin"), to = docs.file("deep/er/a.bin");
    writeFile(from, "x");
    awaitTask(host.moveFile(from, to));
    EXPECT_FALSE(fileAt(from));
    EXPECT_TRUE(fileAt(to));
}

TEST_F(VaultLifeTest, JobsRunInCallOrderAndAFailureDoesNotStopTheNext) {
    std::vector<int> order;
    auto slow = work->serial<int>([&]() -> QCoro::Task<int> {
        co_await sleepFor(Millis(30));
        order.push_back(1);
        throw std::runtime_error("first fails");
    });
    auto fast = work->serial<int>([&]() -> QCoro::Task<int> {
        order.push_back(2);
        co_return 2;
    });
    // A job asked for the moment the first ends still comes after the second.
    auto late = [&](QCoro::Task<int> first) -> QCoro::Task<int> {
        try {
            co_await std::move(first);
        } catch (const std::runtime_error&) {
        }
        auto third = work->serial<int>([&]() -> QCoro::Task<int> {
            order.push_back(3);
            co_return 3;
        });
        co_return co_await std::move(third);
    };
    EXPECT_EQ(awaitTask(late(std::move(slow))), 3);
    EXPECT_EQ(awaitTask(std::move(fast)), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_THROW(awaitTask(work->withVaultStill([]() -> QCoro::Task<void> { co_return; }, true)),
                 vault::VaultStateError);
}

}  // namespace
}  // namespace zenfa::test
