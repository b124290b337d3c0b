// Real everyday, decoy and vault databases in a temporary documents folder,
// with the test clock, for the tests of the data view and the switches.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/db_rows/rows_fixture.h"
#include "app/lock/lock_fixture.h"
#include "app/session/session.h"

namespace zenfa::test {

class SessionFixture : public ::testing::Test {
protected:
    SessionFixture() {
        live = std::make_shared<VeskDb>(VeskContainer::everyday, fx.docs);
        decoy = std::make_shared<VeskDb>(VeskContainer::decoy, fx.docs);
        vault = VeskDb::withKey(VeskContainer::everydayVault, fx.docs, std::string(64, 'b'));
        setEverydayDb(live);
        setCurrentSession(nullptr);
        sessionHooks() = {};
    }
    ~SessionFixture() override {
        setCurrentSession(nullptr);
        setEverydayDb(nullptr);
        sessionHooks() = {};
        for (auto* db : {live.get(), decoy.get(), vault.get()}) db->close();
    }

    static sql::Connection& conn(VeskDb& db) { return *run(db.open()); }
    static void exec(VeskDb& db, const std::string& text, const sql::Params& params = {}) {
        conn(db).execute(text, params);
    }
    static std::int64_t count(VeskDb& db, const std::string& table, const std::string& where = "1",
                              const sql::Params& params = {}) {
        return conn(db).scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where, params).asInt();
    }
    static void addContact(VeskDb& db, const std::string& id, int accepted = 1, std::int64_t lastSeen = 100) {
        exec(db,
             "INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted) VALUES (?, '', '', ?, ?, ?)",
             {id, lastSeen, lastSeen, accepted});
    }
    static void addGroup(VeskDb& db, const std::string& id, std::int64_t createdAt = 100) {
        exec(db, "INSERT INTO groups (group_id, name, created_at) VALUES (?, ?, ?)", {id, "g " + id, createdAt});
    }
    static void addMessage(VeskDb& db, const std::string& peer, const std::string& uid,
                           std::optional<std::string> group = std::nullopt, std::int64_t writtenAt = 100,
                           bool saved = false, const std::string& direction = "in") {
        exec(db,
             "INSERT INTO messages (peer_id, direction, plaintext, sent_at, written_at, msg_uid, group_id, saved) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
             {peer, direction, "text " + uid, writtenAt, writtenAt, uid,
              group ? sql::Value(*group) : sql::Value(), saved ? 1 : 0});
    }
    std::shared_ptr<const Session> vaultView() { return run(Session::withVault(live, vault)); }

    LockFixture fx;
    TestClock clock;
    ScopedClock scoped{clock};
    std::shared_ptr<VeskDb> live, decoy, vault;
};

}  // namespace zenfa::test
