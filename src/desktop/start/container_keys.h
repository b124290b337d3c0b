// The media keys of the containers' sealed areas, kept in step with the
// databases that are open: a container's key exists while at least one
// opening of its database is live and is zero-filled when the last closes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "desktop/sealed/sealed_io.h"

namespace zenfa {

class ContainerKeys {
public:
    ContainerKeys(std::shared_ptr<SealedAreas> areas, std::function<void(const std::string& suffix)> onOpened)
        : areas_(std::move(areas)), onOpened_(std::move(onOpened)) {}

    // A container's database was opened with `keyText`.
    void opened(const std::string& id, const std::string& suffix, const std::string& keyText);
    // It was closed; `suffix` serves when the id was never seen.
    void closed(const std::string& id, const std::string& suffix);
    void closeAll();
    int openCount(const std::string& id) const;

private:
    std::shared_ptr<SealedAreas> areas_;
    std::function<void(const std::string&)> onOpened_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::string> suffixes_;
};

// What the database layer calls when a container's database opens and
// closes; unset before unlock.
struct ContainerKeyHooks {
    std::function<void(const std::string& id, const std::string& suffix, const std::string& keyText)> opened;
    std::function<void(const std::string& id, const std::string& suffix)> closed;
};
ContainerKeyHooks& containerKeyHooks();

}  // namespace zenfa
