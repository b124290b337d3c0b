// RowSet: turns each freshly read list of rows into the list a view draws.
// A row that disappeared stays for 300 ms, marked leaving, at its old place
// among its neighbours so it can fade and fold away; a row that appeared is
// marked fresh until the host's next drawn frame (`built`). A quiet update
// (the app is locked) does neither: rows come and go at once.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/runtime/clock.h"

namespace zenfa {

template <typename T>
class RowSet {
public:
    static constexpr Millis kLeaveTime{300};

    RowSet(std::function<std::string(const T&)> keyOf, std::function<void()> onChanged)
        : keyOf_(std::move(keyOf)), onChanged_(std::move(onChanged)) {}
    ~RowSet() { dispose(); }
    RowSet(const RowSet&) = delete;
    RowSet& operator=(const RowSet&) = delete;

    const std::vector<T>& rows() const { return rows_; }

    void start(std::vector<T> list) {
        dispose();
        fresh_.clear();
        rows_ = std::move(list);
        keys_.clear();
        for (const T& row : rows_) keys_.push_back(keyOf_(row));
    }

    void update(std::vector<T> list, bool quiet = false) {
        fresh_.clear();
        std::vector<std::string> keys;
        keys.reserve(list.size());
        for (const T& row : list) keys.push_back(keyOf_(row));
        std::unordered_set<std::string_view> newKeys(keys.begin(), keys.end());
        std::unordered_set<std::string_view> oldKeys(keys_.begin(), keys_.end());
        for (const std::string& key : keys) {
            if (!leaving_.empty()) leaving_.erase(key);  // came back before it was gone
            if (!quiet && !oldKeys.count(key)) fresh_.insert(key);
        }
        std::vector<T> result = std::move(list);
        std::vector<std::pair<std::size_t, std::size_t>> kept;  // (place, old index) of leaving rows
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const std::string& key = keys_[i];
            if (newKeys.count(key)) continue;
            if (quiet) {
                leaving_.erase(key);
                continue;
            }
            if (!leaving_.count(key)) startLeave(key);
            const std::size_t at = std::min(i, result.size());
            result.insert(result.begin() + std::ptrdiff_t(at), rows_[i]);
            kept.emplace_back(at, i);
        }
        // The key list follows the same insertions once the sets over it are done with.
        newKeys.clear();
        for (const auto& [at, i] : kept) keys.insert(keys.begin() + std::ptrdiff_t(at), keys_[i]);
        rows_ = std::move(result);
        keys_ = std::move(keys);
    }

    bool fresh(const T& row) const { return fresh_.count(keyOf_(row)) > 0; }
    bool leaving(const T& row) const { return leaving_.count(keyOf_(row)) > 0; }
    bool freshKey(const std::string& key) const { return fresh_.count(key) > 0; }
    bool leavingKey(const std::string& key) const { return leaving_.count(key) > 0; }
    void built() { fresh_.clear(); }
    void dispose() { leaving_.clear(); }

private:
    void startLeave(const std::string& key) {
        auto timer = std::make_unique<Timer>();
        // A timer may be destroyed inside its own callback.
        timer->start(kLeaveTime, false, [this, key] {
            leaving_.erase(key);
            std::vector<T> kept;
            std::vector<std::string> keptKeys;
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                if (keys_[i] == key) continue;
                kept.push_back(rows_[i]);
                keptKeys.push_back(keys_[i]);
            }
            rows_ = std::move(kept);
            keys_ = std::move(keptKeys);
            if (onChanged_) onChanged_();
        });
        leaving_.emplace(key, std::move(timer));
    }

    std::function<std::string(const T&)> keyOf_;
    std::function<void()> onChanged_;
    std::vector<T> rows_;
    std::vector<std::string> keys_;  // the key of each row, kept with them
    std::map<std::string, std::unique_ptr<Timer>> leaving_;
    std::set<std::string> fresh_;
};

}  // namespace zenfa
