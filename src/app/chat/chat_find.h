// The find bar's state of one open conversation: the query, the hits in
// thread order (oldest first) and the current one. Hits come from the
// full-text index through a search function the page hands in, and from the
// rows the page holds, which may be newer than the index. Looks may overlap;
// only the latest one (or a clear made after it) takes effect.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/db/rows/search_rows.h"

namespace zenfa {

// A held row as the find sees it.
struct FindRow {
    std::int64_t at = 0;
    std::int64_t id = 0;
    std::string text;
};

// Whether any word of the typed query occurs in the text, folded the way
// the index folds both sides.
bool textMatches(const std::string& text, const std::string& typed);

class ChatFind {
public:
    using Search = std::function<QCoro::Task<std::vector<SearchPos>>(std::string match)>;

    // False when a newer look or a clear came first (nothing changed then).
    // With `keepPlace` and the same query the current hit stays current;
    // otherwise the newest hit becomes current.
    QCoro::Task<bool> look(std::string typed, Search search, std::vector<FindRow> held, bool keepPlace);
    // Moves by +1 (newer) or -1 (older), wrapping around.
    std::optional<std::int64_t> step(int delta);
    std::optional<std::int64_t> current() const;
    std::set<std::int64_t> ids() const;
    int count() const { return static_cast<int>(hits_.size()); }
    // The number of the current hit as the bar shows it, 0 without hits.
    int shown() const { return hits_.empty() ? 0 : position_ + 1; }
    const std::string& query() const { return query_; }
    const std::vector<SearchPos>& hits() const { return hits_; }
    void clear();
    // The message of that id is gone.
    void drop(std::int64_t id);

private:
    std::string query_;
    std::vector<SearchPos> hits_;
    int position_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace zenfa
