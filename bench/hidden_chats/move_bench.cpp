// Moving one chat of 10,000 messages, 100 of them with a media file (and its
// blur), into the hidden-chat vault and back, each iteration one round trip
// through the same steps a user's hide and unhide run.
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <QCoreApplication>
#include <QCoroTask>

#include "app/db/vesk_db.h"
#include "app/db_core/db_test_support.h"
#include "app/vault/app_state_vault.h"
#include "support/bench_main.h"

namespace zenfa {

const std::filesystem::path kFolder = std::filesystem::temp_directory_path() / "zenfa-bench-hidden-chats";

namespace {

using test::awaitTask;

void fillChat(VeskDb& db, const std::string& documents) {
    auto& conn = *awaitTask(db.open());
    conn.execute(
        "INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted) "
        "VALUES ('peer', 'onion', 'xpub', 1, 1, 1)");
    const auto media = std::filesystem::path(documents) / "media";
    std::filesystem::create_directories(media);
    conn.transaction([&] {
        for (int i = 0; i < 10'000; ++i) {
            std::optional<std::string> path;
            if (i % 100 == 0) {
                path = (media / ("m" + std::to_string(i) + ".jpg")).string();
                std::ofstream(*path) << std::string(200'000, 'm');
                std::ofstream(*path + ".blur") << std::string(2'000, 'b');
            }
            const std::string text = "message number " + std::to_string(i) + " about the weather";
            conn.execute(
                "INSERT INTO messages (peer_id, direction, plaintext, sent_at, msg_uid, media_path) "
                "VALUES ('peer', ?, ?, ?, ?, ?)",
                {i % 2 ? "in" : "out", text, i, "u" + std::to_string(i), path});
            conn.execute("INSERT INTO msg_fts (rowid, body) VALUES (?, ?)", {conn.lastInsertRowid(), text});
            if (i % 10 == 0)
                conn.execute("INSERT INTO reactions (msg_uid, reactor, emoji, reacted_at) VALUES (?, 'peer', '+', 1)",
                             {"u" + std::to_string(i)});
        }
    });
}

void BM_HideAndBringBackAChatOf10000Messages(benchmark::State& state) {
    std::filesystem::remove_all(kFolder);
    std::filesystem::create_directories(kFolder);
    const std::string documents = kFolder.string();
    setDocumentsFolder(documents);
    VeskDb live(VeskContainer::everyday, documents);
    auto vaultDb = VeskDb::withKey(VeskContainer::everydayVault, documents, std::string(64, 'c'));
    awaitTask(vaultDb->open());
    fillChat(live, documents);
    vault::VaultRouter router(vault::storeOver(live), std::make_shared<vault::NoSeal>());
    awaitTask(router.load());
    vault::VaultWorkHooks hooks;
    hooks.liveDb = [&] { return &live; };
    hooks.sessionVault = [&] { return vaultDb.get(); };
    vault::AppStateVault work(router, hooks);
    for (auto _ : state) {
        if (awaitTask(work.hideChats({}, {"peer"})) != 1) state.SkipWithError("not hidden");
        if (awaitTask(work.unhideChats({}, {"peer"})) != 1) state.SkipWithError("not back");
    }
    vaultDb->close();
    live.close();
}
BENCHMARK(BM_HideAndBringBackAChatOf10000Messages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zenfa

int main(int argc, char** argv) { return zenfa::bench::runBenchmarks(argc, argv, zenfa::kFolder); }
