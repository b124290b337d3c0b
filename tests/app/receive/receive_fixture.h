// Two or three parties with real container databases and real Signal
// sessions; "bob" receives. Bob's application state runs over the real
// engine library, files into his database and opens with his session.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/app_folders.h"
#include "app/receive/app_state_arrivals.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/capture_sweep.h"
#include "app/signal/signal_fixture.h"
#include "app/state/app_state.h"
#include "core/wire/envelope.h"
#include "support/test_paths.h"

namespace zenfa::test {

inline VeskEngine& realEngine() {
    static VeskEngine engine(binPath("libvesk.so"));
    return engine;
}

class ReceiveTest : public ::testing::Test {
protected:
    ReceiveTest() {
        setAppFolders({bob.folder.path(), bob.folder.path(), bob.folder.path()});
        settle(alice);
        settle(carol);
        awaitTask(bob.db->upsertContact("alice", "", "aa", 1));
        awaitTask(bob.db->upsertContact("carol", "", "cc", 1));
        auto& hooks = receive().hooks;
        hooks.dbs = [this] { return ReceiveDbs{bob.db.get(), nullptr}; };
        hooks.signal = bob.layer.get();
        hooks.sendReceipt = [this](std::string peer, std::string uid) -> QCoro::Task<void> {
            receipts.push_back(peer + ":" + uid);
            co_return;
        };
        hooks.noteDrain = [this] { ++drains; };
    }
    ~ReceiveTest() override {
        // A start's sweep of leftovers runs beside the listening pass.
        spinUntil([] { return sweepsRunning() == 0; }, std::chrono::seconds(20));
        setAppFolders({});
    }

    AppStateReceive& receive() { return state.receive(); }

    // A session both ways, so that later frames are plain ratchet messages.
    void settle(Party& peer) {
        peer.meet(bob);
        bob.open(peer, peer.seal(bob, "hello"));
        peer.open(bob, bob.seal(peer, "hello back"));
    }

    // An envelope of a text message with its own message id.
    static std::string envelope(const std::string& text, const std::string& uid,
                                wire::WrapOptions options = {}) {
        options.msgUid = uid;
        return wire::wrapMessage(text, options);
    }
    std::vector<std::string> texts(const std::string& peer) {
        std::vector<std::string> out;
        for (const auto& row : awaitTask(bob.db->messagesFor(peer))) out.push_back(rowTextOr(row, "plaintext"));
        return out;
    }
    std::int64_t rows(const std::string& where = "1") { return bob.count("messages", where); }

    Party alice{"alice"}, bob{"bob"}, carol{"carol"};
    AppState state{&realEngine()};
    std::vector<std::string> receipts;
    int drains = 0;
};

}  // namespace zenfa::test
