#include "desktop/start/container_keys.h"

#include "desktop/sealed/sealed_setup.h"

namespace zenfa {

void ContainerKeys::opened(const std::string& id, const std::string& suffix, const std::string& keyText) {
    const int before = counts_[id]++;
    suffixes_[id] = suffix;
    if (before >= 1) return;
    areas_->putKey(suffix, sealed_setup::mediaKeyOf(keyText, id));
    if (onOpened_) onOpened_(suffix);
}

void ContainerKeys::closed(const std::string& id, const std::string& suffix) {
    auto count = counts_.find(id);
    if (count == counts_.end() || count->second <= 1) {
        if (count != counts_.end()) counts_.erase(count);
        std::string area = suffix;
        if (auto recorded = suffixes_.find(id); recorded != suffixes_.end()) {
            area = recorded->second;
            suffixes_.erase(recorded);
        }
        areas_->dropKey(area);
        return;
    }
    --count->second;
}

void ContainerKeys::closeAll() {
    for (const char* area : {"", "_k2", "_k3", "_k4"}) areas_->dropKey(area);
    for (const auto& [id, suffix] : suffixes_) areas_->dropKey(suffix);
    counts_.clear();
    suffixes_.clear();
}

int ContainerKeys::openCount(const std::string& id) const {
    auto found = counts_.find(id);
    return found == counts_.end() ? 0 : found->second;
}

ContainerKeyHooks& containerKeyHooks() {
    static ContainerKeyHooks hooks;
    return hooks;
}

}  // namespace zenfa
