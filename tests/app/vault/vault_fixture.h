// The vault tests' world: an everyday database and its vault as real files in
// a fresh documents folder, the router over the everyday one, and helpers to
// put a chat with its rows and files on one side and to see where it is.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/db/vesk_db.h"
#include "app/vault/app_state_vault.h"
#include "app/vault/vault_router.h"
#include "app/db/router_rows.h"
#include "../db_core/db_test_support.h"
#include "support/temp_folder.h"

namespace zenfa::test {

inline constexpr const char* kVaultKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A seal that only marks its texts: for tests of the inbox's bookkeeping.
class MarkSeal final : public vault::VaultSeal {
public:
    std::optional<std::string> seal(const std::string&, const std::string& base64) override {
        if (refuse) return std::nullopt;
        return toBase64(asBytes("S" + base64 + padding));
    }
    std::vector<std::optional<std::string>> openMany(const std::string&, const std::vector<std::string>& items) override {
        std::vector<std::optional<std::string>> out;
        for (const auto& item : items) {
            auto bytes = fromBase64(item);
            std::string text = bytes ? asText(*bytes) : std::string();
            if (text.empty() || text[0] != 'S') out.emplace_back();
            else out.emplace_back(text.substr(1, text.size() - 1 - padding.size()));
        }
        if (dropOne && !out.empty()) out.pop_back();
        return out;
    }
    bool refuse = false;
    bool dropOne = false;
    std::string padding;
};

class VaultWorld : public ::testing::Test {
protected:
    VaultWorld() {
        previousDocs_ = documentsFolder();
        setDocumentsFolder(docs.path());
        openAll();
    }
    ~VaultWorld() override {
        work.reset();
        closeAll();
        setDocumentsFolder(previousDocs_);
    }

    void openAll() {
        live = std::make_unique<VeskDb>(VeskContainer::everyday, docs.path());
        vaultDb = VeskDb::withKey(VeskContainer::everydayVault, docs.path(), kVaultKey);
        awaitTask(live->open());
        awaitTask(vaultDb->open());
        router = std::make_unique<vault::VaultRouter>(vault::storeOver(*live), seal);
        awaitTask(router->load());
        vault::VaultWorkHooks hooks;
        hooks.liveDb = [this] { return live.get(); };
        hooks.sessionVault = [this] { return vaultOpen ? vaultDb.get() : nullptr; };
        hooks.rebuildSession = [this](VeskDb&, VeskDb&) -> QCoro::Task<void> {
            ++rebuilds;
            co_return;
        };
        work = std::make_unique<vault::AppStateVault>(*router, hooks);
    }
    void closeAll() {
        work.reset();
        router.reset();
        if (vaultDb) vaultDb->close();
        if (live) live->close();
        vaultDb.reset();
        live.reset();
    }
    // The next start: new objects over the same files, the start's repair and
    // the vault's opening.
    void reopen() {
        closeAll();
        openAll();
        awaitTask(work->repairVaultMoves());
        awaitTask(work->settleVault(vaultDb.get()));
    }

    sql::Connection& liveConn() { return *awaitTask(live->open()); }
    sql::Connection& vaultConn() { return *awaitTask(vaultDb->open()); }
    std::int64_t count(sql::Connection& db, const std::string& table, const std::string& where = "1",
                       const sql::Params& params = {}) {
        return db.scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where, params).asInt();
    }

    std::string mediaDir(const VeskContainer& c) const { return docs.path() + "/media" + c.folderSuffix(); }
    void writeFile(const std::string& path, const std::string& content = "bytes") {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << content;
    }
    bool fileAt(const std::string& path) const { return std::filesystem::exists(path); }

    // A one-to-one chat in the everyday database: an accepted contact, three
    // messages (one with a media file and its blur), a reaction, a draft and
    // their search entries.
    void addPeerChat(const std::string& peer, int files = 1) {
        auto& db = liveConn();
        db.execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted, ikey) "
                   "VALUES (?, 'onion-' || ?, 'x-' || ?, 1, 1, 1, NULL)",
                   {peer, peer, peer});
        for (int i = 0; i < 3; ++i) {
            std::optional<std::string> media;
            if (i < files) {
                media = mediaDir(VeskContainer::everyday) + "/" + peer + "-" + std::to_string(i) + ".jpg";
                writeFile(*media);
                writeFile(*media + ".blur");
            }
            db.execute("INSERT INTO messages (peer_id, direction, plaintext, sent_at, msg_uid, media_path) "
                       "VALUES (?, 'in', ?, ?, ?, ?)",
                       {peer, "hello zz" + peer + " " + std::to_string(i), 100 + i, peer + "-u" + std::to_string(i), media});
            db.execute("INSERT INTO msg_fts (rowid, body) VALUES (?, ?)",
                       {db.lastInsertRowid(), "hello zz" + peer + " " + std::to_string(i)});
        }
        db.execute("INSERT INTO reactions (msg_uid, reactor, emoji, reacted_at) VALUES (?, ?, '+', 5)",
                   {peer + "-u0", peer});
        db.execute("INSERT INTO drafts (chat, body, updated_at) VALUES (?, 'half a thought', 5)", {peer});
    }

    // Where the chat's rows and files are: (everyday side, vault side), each
    // the number of messages, reactions, drafts, search hits and files.
    struct Side {
        std::int64_t contacts = 0, messages = 0, reactions = 0, drafts = 0, found = 0, files = 0;
        bool whole(std::int64_t withFiles) const {
            return contacts == 1 && messages == 3 && reactions == 1 && drafts == 1 && found == 3 &&
                   files == 2 * withFiles;
        }
        bool empty() const { return contacts + messages + reactions + drafts + found + files == 0; }
    };
    Side side(sql::Connection& db, const VeskContainer& c, const std::string& peer) {
        Side s;
        s.contacts = count(db, "contacts", "vesk_id = ? AND accepted = 1", {peer});
        s.messages = count(db, "messages", "peer_id = ? AND group_id IS NULL", {peer});
        s.reactions = count(db, "reactions", "reactor = ?", {peer});
        s.drafts = count(db, "drafts", "chat = ?", {peer});
        s.found = db.scalar("SELECT COUNT(*) FROM msg_fts WHERE msg_fts MATCH ?", {"zz" + peer}).asInt();
        for (int i = 0; i < 3; ++i) {
            const std::string base = mediaDir(c) + "/" + peer + "-" + std::to_string(i) + ".jpg";
            s.files += fileAt(base) + fileAt(base + ".blur");
        }
        return s;
    }
    Side liveSide(const std::string& peer) { return side(liveConn(), VeskContainer::everyday, peer); }
    Side vaultSide(const std::string& peer) { return side(vaultConn(), VeskContainer::everydayVault, peer); }

    TempFolder docs;
    std::string previousDocs_;
    std::shared_ptr<vault::VaultSeal> seal = std::make_shared<MarkSeal>();
    std::unique_ptr<VeskDb> live;
    std::unique_ptr<VeskDb> vaultDb;
    std::unique_ptr<vault::VaultRouter> router;
    std::unique_ptr<vault::AppStateVault> work;
    bool vaultOpen = true;
    int rebuilds = 0;
};

}  // namespace zenfa::test
