// The group control queue at the size of a full group: one frame queued for
// each of 100 members, then every member's lane drained as the lanes do it
// (read the lane, count the try, drop the delivered item). The per-row cost
// is the time of one iteration over 100.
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

std::unique_ptr<VeskDb> freshDb(const char* name) {
    auto folder = std::filesystem::temp_directory_path() / "zenfa-bench-queues" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto db = VeskDb::withKey(VeskContainer::everydayVault, folder.string(), std::string(64, 'c'));
    awaitTask(db->open());
    return db;
}

std::vector<std::string> hundredMembers() {
    std::vector<std::string> members;
    for (int i = 0; i < 100; ++i) members.push_back("member-" + std::to_string(i));
    return members;
}

void BM_QueueAndDrainOneFrameFor100Members(benchmark::State& state) {
    auto db = freshDb("group");
    auto members = hundredMembers();
    const std::string frame(600, 'f');  // about the size of a sealed group text
    for (auto _ : state) {
        awaitTask(db->queueGroupWrapped("g", members, frame, 1));
        for (const auto& member : members) {
            for (const auto& row : awaitTask(db->groupCtlFor("g", member))) {
                std::int64_t id = rowInt(row, "id");
                awaitTask(db->triedGroupCtl(id, 2));
                awaitTask(db->dropGroupCtl(id));
            }
        }
    }
    state.counters["per_row"] =
        benchmark::Counter(100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QueueAndDrainOneFrameFor100Members)->Unit(benchmark::kMillisecond);

void BM_QueueAndDrainOneFrameFor100Peers(benchmark::State& state) {
    auto db = freshDb("peers");
    auto peers = hundredMembers();
    for (auto _ : state) {
        for (const auto& peer : peers) awaitTask(db->queueFrame("u", "reaction", peer, "+"));
        // The drain takes at most 40 due rows a pass.
        for (RowList due = awaitTask(db->unsentFrames()); !due.empty(); due = awaitTask(db->unsentFrames()))
            for (const auto& row : due) {
                Params key{rowValue(row, "msg_uid"), rowValue(row, "kind"), rowValue(row, "peer_id"),
                           rowValue(row, "body")};
                awaitTask(db->tried("frames_out", "msg_uid = ? AND kind = ? AND peer_id = ? AND body = ?", key, 0, 2));
                awaitTask(db->dropFrame(rowTextOr(row, "msg_uid"), rowTextOr(row, "kind"), rowTextOr(row, "peer_id"),
                                        rowTextOr(row, "body")));
            }
    }
    state.counters["per_row"] =
        benchmark::Counter(100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QueueAndDrainOneFrameFor100Peers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zenfa

int main(int argc, char** argv) {
    return zenfa::bench::runBenchmarks(argc, argv, std::filesystem::temp_directory_path() / "zenfa-bench-queues");
}
