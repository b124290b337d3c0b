// Media chunk rows: slices of incoming files held until every slice is
// there, the files wanted from a sender that can be asked for again, the
// caps on what unfinished files may hold, and the sweep of stale slices.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "app/db/rows/media_weights.h"

namespace zenfa {

// Unfinished files may hold 200 MiB in all and 500 files.
constexpr std::int64_t kUnfinishedBytes = 209'715'200;
constexpr std::size_t kUnfinishedFiles = 500;

// Which files to drop so that the rest fits the caps; `keep` never goes.
std::vector<std::string> unfinishedPastCap(const MediaWeights& weights, const std::set<std::string>& keep);

class MediaRows : protected virtual MediaWeightsHeld {
public:
    QCoro::Task<std::int64_t> putMediaChunk(std::string mediaId, std::int64_t index, std::string slice,
                                            std::int64_t total, std::optional<std::int64_t> burn, std::string sender,
                                            std::optional<std::string> groupId);
    QCoro::Task<std::optional<std::string>> mediaChunkSlice(const std::string& mediaId, std::int64_t index);
    QCoro::Task<std::optional<std::int64_t>> mediaChunkBurn(const std::string& mediaId);
    QCoro::Task<std::optional<std::string>> mediaChunkSender(const std::string& mediaId);
    QCoro::Task<std::set<std::int64_t>> heldSlices(const std::string& mediaId);
    QCoro::Task<std::int64_t> dropMediaChunks(const std::string& mediaId,
                                              const std::optional<std::string>& from = std::nullopt);
    QCoro::Task<> noteMediaWant(const std::string& mediaId, const std::string& sender, std::int64_t total,
                                bool canResend);
    QCoro::Task<> dropMediaWant(const std::string& mediaId);
    QCoro::Task<> markMediaAsked(const std::string& mediaId, std::int64_t at);
    QCoro::Task<RowList> mediaWants();
    QCoro::Task<std::int64_t> filesInFlightFrom(const std::string& sender, const std::string& leaveOut);
    QCoro::Task<std::set<std::string>> trimUnfinishedMedia(std::set<std::string> keep = {});
    QCoro::Task<> sweepMediaChunks();
    QCoro::Task<std::optional<std::string>> incomingFilePath(const std::string& uid);
    QCoro::Task<bool> fileNeverCame(const std::string& uid, const std::string& note);
    QCoro::Task<std::optional<RowMap>> sentMediaRow(const std::string& uid);

    // What the caps count now (built from the table when absent).
    QCoro::Task<MediaWeights> unfinishedFiles();

private:
    const MediaWeights& weightsIn(RowSql& db);
    void reweigh(RowSql& db, const std::string& mediaId);
    std::set<std::string> trimIn(RowSql& db, const std::set<std::string>& keep);
};

}  // namespace zenfa
