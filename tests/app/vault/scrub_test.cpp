// Scrubbing a database copy that leaves the device: no trace of a hidden
// chat in its rows or anywhere in its decrypted pages.
#include "vault_fixture.h"

#include "app/vault/scrub.h"
#include "core/sql/connection.h"

#include <openssl/evp.h>

namespace zenfa::test {
namespace {

class ScrubTest : public VaultWorld {
protected:
    void traces(const std::string& peer, const std::string& marker) {
        auto& db = liveConn();
        db.execute("INSERT INTO sessions (address, device_id, record) VALUES (?, 1, ?)", {peer, "rec-" + marker});
        db.execute("INSERT INTO peer_identities (address, identity_key) VALUES (?, ?)", {peer, "ik-" + marker});
        db.execute("INSERT INTO pq_restarts (ident, peer, key) VALUES (0, ?, ?)", {peer, "pq-" + marker});
        db.execute("INSERT INTO drafts (chat, body, updated_at) VALUES (?, ?, 1)", {peer, "draft-" + marker});
    }
    // A copy of the everyday database under a key of its own.
    DbHandle copy() {
        const std::string path = docs.file("copy.db");
        const std::string key = "x'" + std::string(kVaultKey) + "'";
        liveConn().attach(path, "c", key);
        liveConn().exec("SELECT sqlcipher_export('c')");
        liveConn().detach("c");
        return DbHandle(sql::Connection::open(path, key));
    }
    // The file decrypted page by page with its raw key (4,096-byte pages,
    // each ending in 16 bytes of IV and 64 of HMAC; the first page begins with
    // the 16-byte salt), free pages included.
    static std::string decryptedFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), {});
        const auto key = fromHex(kVaultKey).value();
        constexpr std::size_t kPage = 4096, kReserve = 80;
        std::string plain;
        for (std::size_t at = 0; at + kPage <= file.size(); at += kPage) {
            const std::size_t skip = at == 0 ? 16 : 0;
            const auto* page = reinterpret_cast<const unsigned char*>(file.data() + at);
            std::string out(kPage - kReserve - skip, '\0');
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            int n = 0;
            EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), page + kPage - kReserve);
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, page + skip,
                              static_cast<int>(out.size()));
            EVP_CIPHER_CTX_free(ctx);
            plain += out;
        }
        return plain;
    }
};

TEST_F(ScrubTest, AHiddenChatLeavesNoTraceInTheCopysRowsOrPages) {
    vault::RouterCard card;
    card.id = "hiddenalice77";
    card.xpub = "xkeyhidden77";
    awaitTask(router->store().putHidden("hiddenalice77", "peer", vault::peerCard(card), 1));
    awaitTask(router->store().putHidden("hiddengroup77", "group", vault::groupCard({}), 1));
    awaitTask(router->store().putHidden("key:blockedkey77", "key", "{}", 1));
    awaitTask(router->start("pubkey77"));
    awaitTask(router->store().inboxAdd(std::string("inboxuid77"), std::nullopt, Bytes{'s', 'e', 'a', 'l', 'e', 'd', '7', '7'}, 0));
    traces("hiddenalice77", "alice77");
    traces("everydaybob", "bob");
    liveConn().execute("INSERT INTO drafts (chat, body, updated_at) VALUES ('group:hiddengroup77', 'gdraft77', 1)");

    auto db = copy();
    EXPECT_EQ(awaitTask(vault::scrubHidden(db)), std::set<std::string>{"hiddenalice77"});
    db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    for (const char* table : {"hidden_chats", "vault_meta", "vault_inbox"})
        EXPECT_EQ(db->scalar(std::string("SELECT COUNT(*) FROM ") + table).asInt(), 0) << table;
    EXPECT_TRUE(db->scalar("SELECT seq FROM sqlite_sequence WHERE name = 'vault_inbox'").isNull());
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM sessions WHERE address = 'everydaybob'").asInt(), 1);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM drafts WHERE chat = 'everydaybob'").asInt(), 1);

    db.reset();
    EXPECT_FALSE(std::filesystem::exists(docs.file("copy.db-wal")) &&
                 std::filesystem::file_size(docs.file("copy.db-wal")) > 0);
    const std::string pages = decryptedFile(docs.file("copy.db"));
    ASSERT_NE(pages.find("draft-bob"), std::string::npos);  // the reading works
    for (const char* trace : {"alice77", "xkeyhidden77", "hiddengroup77", "gdraft77", "blockedkey77", "pubkey77",
                              "inboxuid77", "sealed77"})
        EXPECT_EQ(pages.find(trace), std::string::npos) << trace;
    // The copy only: the everyday database keeps its router.
    EXPECT_TRUE(router->knowsPeer("hiddenalice77"));
    EXPECT_EQ(count(liveConn(), "sessions", "address = 'hiddenalice77'"), 1);
}

TEST_F(ScrubTest, ForgottenPeersLoseTheirSessionsInBatchesButKeepTheirDrafts) {
    auto& live = liveConn();
    live.transaction([&] {
        for (int i = 0; i < 401; ++i) {
            const std::string id = "gone" + std::to_string(i);
            live.execute("INSERT INTO hidden_chats (chat_id, kind, card, at) VALUES (?, 'gone', '{}', 1)", {id});
            live.execute("INSERT INTO sessions (address, device_id, record) VALUES (?, 1, x'00')", {id});
        }
    });
    live.execute("INSERT INTO drafts (chat, body, updated_at) VALUES ('gone400', 'kept', 1)");
    auto db = copy();
    EXPECT_EQ(awaitTask(vault::scrubHidden(db)).size(), 401u);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM sessions").asInt(), 0);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM drafts WHERE chat = 'gone400'").asInt(), 1);
}

TEST_F(ScrubTest, HiddenChatIdsNamesHiddenAndForgottenChatsOnly) {
    awaitTask(router->store().putHidden("p", "peer", "{}", 1));
    awaitTask(router->store().putHidden("g", "group", "{}", 1));
    awaitTask(router->store().putHidden("old", "gone", "{}", 1));
    awaitTask(router->store().putHidden("key:k", "key", "{}", 1));
    EXPECT_EQ(awaitTask(vault::hiddenChatIds(awaitTask(live->open()))), (std::set<std::string>{"g", "old", "p"}));
    auto bare = DbHandle(sql::Connection::open(docs.file("bare.db"), "x'" + std::string(kVaultKey) + "'"));
    EXPECT_TRUE(awaitTask(vault::hiddenChatIds(bare)).empty());
}

}  // namespace
}  // namespace zenfa::test
