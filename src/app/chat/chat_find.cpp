#include "app/chat/chat_find.h"

#include <algorithm>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "app/chat/chat_msg.h"
#include "app/db/rows/row_text.h"

namespace zenfa {

namespace {

std::string trimmedQuery(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

bool hitBefore(const SearchPos& a, const SearchPos& b) {
    return comparePoints({a.at, a.id}, {b.at, b.id}) < 0;
}

}  // namespace

bool textMatches(const std::string& text, const std::string& typed) {
    const QString folded = QString::fromStdString(foldForSearch(text));
    const QStringList words = QString::fromStdString(foldForSearch(typed))
                                  .split(QRegularExpression(QStringLiteral("[\\s\\p{P}]+")), Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return folded.contains(w); });
}

QCoro::Task<bool> ChatFind::look(std::string typed, Search search, std::vector<FindRow> held, bool keepPlace) {
    const std::optional<std::int64_t> was = current();
    const std::uint64_t mine = ++generation_;
    const std::string query = trimmedQuery(typed);
    const std::string match = query.empty() ? std::string() : ftsMatch(query);
    std::vector<SearchPos> found;
    if (!match.empty()) {
        try {
            auto searching = search(match);
            found = co_await std::move(searching);
        } catch (...) {
            found.clear();  // the held rows are still found
        }
        if (generation_ != mine) co_return false;
        std::set<std::int64_t> seen;
        for (const auto& h : found) seen.insert(h.id);
        for (const auto& r : held)
            if (r.id >= 1 && !seen.contains(r.id) && textMatches(r.text, query)) {
                found.push_back({r.at, r.id});
                seen.insert(r.id);
            }
        std::sort(found.begin(), found.end(), hitBefore);
    }
    if (generation_ != mine) co_return false;
    const bool same = query == query_;
    query_ = query;
    hits_ = std::move(found);
    position_ = hits_.empty() ? 0 : count() - 1;
    if (keepPlace && same && was) {
        auto it = std::find_if(hits_.begin(), hits_.end(), [&](const SearchPos& h) { return h.id == *was; });
        if (it != hits_.end()) position_ = static_cast<int>(it - hits_.begin());
    }
    co_return true;
}

std::optional<std::int64_t> ChatFind::step(int delta) {
    if (hits_.empty()) return std::nullopt;
    const int n = count();
    position_ = ((position_ + delta) % n + n) % n;
    return current();
}

std::optional<std::int64_t> ChatFind::current() const {
    if (hits_.empty()) return std::nullopt;
    return hits_[static_cast<std::size_t>(position_)].id;
}

std::set<std::int64_t> ChatFind::ids() const {
    std::set<std::int64_t> out;
    for (const auto& h : hits_) out.insert(h.id);
    return out;
}

void ChatFind::clear() {
    ++generation_;
    query_.clear();
    hits_ = {};
    position_ = 0;
}

void ChatFind::drop(std::int64_t id) {
    auto it = std::find_if(hits_.begin(), hits_.end(), [&](const SearchPos& h) { return h.id == id; });
    if (it == hits_.end()) return;
    const int index = static_cast<int>(it - hits_.begin());
    std::vector<SearchPos> rest = hits_;
    rest.erase(rest.begin() + index);
    hits_ = std::move(rest);
    if (index < position_) --position_;
    if (position_ >= count()) position_ = hits_.empty() ? 0 : count() - 1;
}

}  // namespace zenfa
