// Message rows at scale: saving into one chat, the newest page and a page in
// the middle of a chat of a million messages, a full-text search over a
// hundred thousand messages, and marking a chat read.
// g++ 12 warns falsely on short string concatenations at -O3.
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QCoroTask>

#include "app/db/vesk_db.h"
#include "app/db_core/db_test_support.h"
#include "support/bench_main.h"

namespace zenfa {
namespace {

using test::awaitTask;

std::string scratchFolder(const char* name) {
    auto folder = std::filesystem::temp_directory_path() / "zenfa-bench-rows" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::unique_ptr<VeskDb> freshDb(const char* name) {
    auto db = VeskDb::withKey(VeskContainer::everydayVault, scratchFolder(name), std::string(64, 'c'));
    auto conn = awaitTask(db->open());
    conn->execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen) VALUES ('peer', '', '', 0, 0)");
    return db;
}

const char* kWords[] = {"meet", "tomorrow", "garden", "coffee", "train", "ticket", "photo", "Zürich",
                        "café", "rain",     "東京",   "Москва", "river", "book",   "night", "letter"};

std::string textOf(int i) {
    return std::string(kWords[i % 16]) + " " + kWords[(i / 16) % 16] + " " + kWords[(i / 256) % 16] + " number " +
           std::to_string(i);
}

// Saves `n` messages through the row operation, 1,000 to a transaction.
void fill(VeskDb& db, int n) {
    auto conn = db.held();
    for (int start = 0; start < n; start += 1000) {
        conn->transaction([&] {
            for (int i = start; i < std::min(n, start + 1000); ++i) {
                SaveMessage m{.peerId = "peer",
                              .direction = i % 2 ? "in" : "out",
                              .text = textOf(i),
                              .uid = "u" + std::to_string(i)};
                m.sentAt = 1'700'000'000'000 + i * 1000LL;
                awaitTask(db.saveMessage(m));
            }
        });
    }
}

// A million rows straight into the table (no search entries), for the pages.
void fillRaw(VeskDb& db, int n) {
    auto conn = db.held();
    conn->transaction([&] {
        auto stmt = conn->prepare(
            "INSERT INTO messages (peer_id, direction, plaintext, sent_at, written_at, msg_uid) VALUES (?, ?, ?, ?, ?, "
            "?)");
        for (int i = 0; i < n; ++i) {
            std::int64_t at = 1'700'000'000'000 + i * 1000LL;
            stmt.run({"peer", i % 2 ? "in" : "out", textOf(i), at, at, "u" + std::to_string(i)});
        }
    });
}

void BM_Save100kMessagesIntoOneChat(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto db = freshDb("save");
        state.ResumeTiming();
        fill(*db, 100'000);
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_Save100kMessagesIntoOneChat)->Unit(benchmark::kMillisecond)->Iterations(1);

struct MillionChat {
    std::unique_ptr<VeskDb> db;
    std::int64_t middleId = 0;
    static MillionChat& get() {
        static MillionChat chat = [] {
            MillionChat c;
            c.db = freshDb("million");
            fillRaw(*c.db, 1'000'000);
            c.middleId = c.db->held()->scalar("SELECT id FROM messages WHERE msg_uid = 'u500000'").asInt();
            return c;
        }();
        return chat;
    }
};

void BM_NewestPageOfAMillionMessageChat(benchmark::State& state) {
    auto& chat = MillionChat::get();
    for (auto _ : state) {
        auto page = awaitTask(chat.db->messagesPage("peer", std::nullopt, std::nullopt, 61));
        benchmark::DoNotOptimize(page.data());
    }
}
BENCHMARK(BM_NewestPageOfAMillionMessageChat)->Unit(benchmark::kMicrosecond);

void BM_MiddlePageOfAMillionMessageChat(benchmark::State& state) {
    auto& chat = MillionChat::get();
    for (auto _ : state) {
        auto page = awaitTask(chat.db->messagesPage("peer", chat.middleId, std::nullopt, 61));
        benchmark::DoNotOptimize(page.data());
    }
}
BENCHMARK(BM_MiddlePageOfAMillionMessageChat)->Unit(benchmark::kMicrosecond);

struct SearchChat {
    std::unique_ptr<VeskDb> db;
    static SearchChat& get() {
        static SearchChat chat = [] {
            SearchChat c;
            c.db = freshDb("search");
            fill(*c.db, 100'000);
            return c;
        }();
        return chat;
    }
};

void BM_SearchOver100kMessages(benchmark::State& state) {
    auto& chat = SearchChat::get();
    const std::string match = ftsMatch(state.range(0) ? "zurich cafe" : "garden");
    for (auto _ : state) {
        auto rows = awaitTask(chat.db->searchMessages(match, SearchKind::all));
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_SearchOver100kMessages)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_InChatHitsOver100kMessages(benchmark::State& state) {
    auto& chat = SearchChat::get();
    const std::string match = ftsMatch("coffee");
    for (auto _ : state) {
        auto hits = awaitTask(chat.db->chatHits(match, std::nullopt, "peer", false));
        benchmark::DoNotOptimize(hits.data());
    }
}
BENCHMARK(BM_InChatHitsOver100kMessages)->Unit(benchmark::kMicrosecond);

// Marking read: the clocks of the newest page start and the counter clears.
void BM_MarkChatRead(benchmark::State& state) {
    auto& chat = SearchChat::get();
    auto conn = chat.db->held();
    std::vector<std::string> page;
    for (int i = 99'940; i < 100'000; ++i) page.push_back("u" + std::to_string(i));
    for (auto _ : state) {
        state.PauseTiming();
        conn->execute("UPDATE contacts SET unread = 30");
        state.ResumeTiming();
        auto lit = awaitTask(chat.db->lightReadBurns(page));
        awaitTask(chat.db->clearUnread("peer"));
        benchmark::DoNotOptimize(lit.size());
    }
}
BENCHMARK(BM_MarkChatRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zenfa

int main(int argc, char** argv) {
    return zenfa::bench::runBenchmarks(argc, argv, std::filesystem::temp_directory_path() / "zenfa-bench-rows");
}
