// The media chunk weights: per unfinished incoming file, the newest time a
// slice was stored and the bytes held, built from the table on first use
// and dropped whenever many files change at once (or the database closes).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/db/rows/row_access.h"

namespace zenfa {

struct MediaWeight {
    std::int64_t at = 0;
    std::int64_t bytes = 0;
};
using MediaWeights = std::map<std::string, MediaWeight>;

class MediaWeightsHeld : protected virtual RowAccess {
protected:
    MediaWeightsHeld() {
        onClose([this] { weights_.reset(); });
    }
    // Absent until needed; shared so that a holder can tell whether the map
    // it started with is still the one in place.
    std::shared_ptr<MediaWeights> weights_;
    void dropMediaWeights() { weights_.reset(); }
};

}  // namespace zenfa
