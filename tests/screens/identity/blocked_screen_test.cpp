// The blocked contacts page: the empty view, rows for contacts and keys, a
// second tap on a row that is leaving, and the empty view after the last one.
#include <gtest/gtest.h>

#include <QTest>
#include <sodium.h>

#include "app/contacts/safety_number.h"
#include "screens/identity/blocked_screen.h"
#include "support/event_loop.h"
#include "widgets/kit/kit_text.h"

namespace zenfa {
namespace {

TEST(BlockedKeyBytes, ReadsPairsAndCountsWhatIsNotHexAsZero) {
    EXPECT_EQ(blockedKeyBytes("0aff"), (Bytes{0x0a, 0xff}));
    EXPECT_EQ(blockedKeyBytes("zz10f"), (Bytes{0x00, 0x10}));
    EXPECT_EQ(blockedKeyBytes(""), Bytes{});
}

struct Blocks {
    std::vector<BlockedScreen::Contact> contacts;
    std::vector<BlockedScreen::Key> keys;
    int unblocks = 0;
    BlockedScreen::Source source() {
        BlockedScreen::Source s;
        s.contacts = [this]() -> QCoro::Task<std::vector<BlockedScreen::Contact>> { co_return contacts; };
        s.keys = [this]() -> QCoro::Task<std::vector<BlockedScreen::Key>> { co_return keys; };
        s.unblock = [this](std::string id) -> QCoro::Task<void> {
            ++unblocks;
            std::erase_if(contacts, [&](const auto& c) { return c.id == id; });
            co_return;
        };
        s.unblockKey = [this](std::string key) -> QCoro::Task<void> {
            ++unblocks;
            std::erase_if(keys, [&](const auto& k) { return k.key == key; });
            co_return;
        };
        return s;
    }
};

TEST(Blocked, RowsLiftOnceAndTheLastLeavesTheEmptyView) {
    Blocks b;
    unsigned char key[32];
    randombytes_buf(key, sizeof key);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, key, sizeof key);
    b.contacts = {{"amber-river-stone", std::string("Amber")}, {"quiet-maple-lantern", std::nullopt}};
    b.keys = {{1'700'000'000'000, hex}};
    BlockedScreen page(b.source(), {});
    ASSERT_TRUE(test::spinUntil([&] { return !page.loading(); }));
    EXPECT_FALSE(page.showsEmpty());
    auto* keyRow = page.findChild<QWidget*>(QString("row-key:") + hex);
    ASSERT_NE(keyRow, nullptr);
    EXPECT_TRUE(keyRow->accessibleName().endsWith(QString::fromStdString(*keyNumber(Bytes(key, key + 32)))));

    auto first = page.unblock("amber-river-stone");
    auto second = page.unblock("amber-river-stone");
    test::runTask(std::move(second));
    test::runTask(std::move(first));
    EXPECT_EQ(b.unblocks, 1) << "a second tap while the first runs does nothing";
    test::runTask(page.unblock("quiet-maple-lantern"));
    test::runTask(page.unblockKey(hex));
    EXPECT_TRUE(page.showsEmpty());
    EXPECT_NE(page.findChild<QWidget*>("blockedEmpty"), nullptr);
}

}  // namespace
}  // namespace zenfa
