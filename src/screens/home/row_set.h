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
    }

    void update(std::vector<T> list, bool quiet = false) {
        fresh_.clear();
        std::set<std::string> newKeys, oldKeys;
        for (const T& row : list) newKeys.insert(keyOf_(row));
        for (const T& row : rows_) oldKeys.insert(keyOf_(row));
        for (const T& row : list) {
            const std::string key = keyOf_(row);
            leaving_.erase(key);  // came back before it was gone
            if (!quiet && !oldKeys.count(key)) fresh_.insert(key);
        }
        std::vector<T> result = std::move(list);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const std::string key = keyOf_(rows_[i]);
            if (newKeys.count(key)) continue;
            if (quiet) {
                leaving_.erase(key);
                continue;
            }
            if (!leaving_.count(key)) startLeave(key);
            result.insert(result.begin() + std::ptrdiff_t(std::min(i, result.size())), rows_[i]);
        }
        rows_ = std::move(result);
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
            for (const T& row : rows_)
                if (keyOf_(row) != key) kept.push_back(row);
            rows_ = std::move(kept);
            if (onChanged_) onChanged_();
        });
        leaving_.emplace(key, std::move(timer));
    }

    std::function<std::string(const T&)> keyOf_;
    std::function<void()> onChanged_;
    std::vector<T> rows_;
    std::map<std::string, std::unique_ptr<Timer>> leaving_;
    std::set<std::string> fresh_;
};

}  // namespace zenfa
