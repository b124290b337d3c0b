#include "app/receive/opened_store.h"

#include "core/util/secure_bytes.h"

namespace zenfa {

void OpenedStore::put(const std::string& hash, OpenedFrame item) {
    remove(hash);
    chars_ += item.plain.size();
    items_.push_back({hash, std::move(item)});
    byHash_[hash] = std::prev(items_.end());
    while (chars_ > limit_ && items_.size() > 1) remove(items_.front().hash);
}

std::optional<OpenedFrame> OpenedStore::get(const std::string& hash) const {
    auto it = byHash_.find(hash);
    if (it == byHash_.end()) return std::nullopt;
    return it->second->item;
}

void OpenedStore::remove(const std::string& hash) {
    auto it = byHash_.find(hash);
    if (it == byHash_.end()) return;
    chars_ -= it->second->item.plain.size();
    items_.erase(it->second);
    byHash_.erase(it);
}

void OpenedStore::clear() {
    items_.clear();
    byHash_.clear();
    chars_ = 0;
}

}  // namespace zenfa
