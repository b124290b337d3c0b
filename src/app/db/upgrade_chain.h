// The upgrade chain: one fixed list of steps that brings a file stored at
// version 1 to 97 to the layout of version 98. Each step runs when the stored
// version is below its threshold.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/sql/connection.h"

namespace zenfa {

struct UpgradeContext {
    // The folder of the database file and the container's file suffix, for
    // the old wallpaper files that the chain moves into the database.
    std::string dbFolder;
    std::string suffix;
};

// Runs the chain from `storedVersion`; answers the old files whose contents
// it moved into the database (for the caller to shred).
std::vector<std::string> upgradeChain(sql::Connection& db, int storedVersion, const UpgradeContext& context);

// Runs one ALTER TABLE ... ADD COLUMN, ignoring a column that exists or a
// table that does not.
void addColumn(sql::Connection& db, const std::string& statement);

// The bytes of an even-length hex text; none when any pair does not read.
std::optional<Bytes> unhex(const std::optional<std::string>& text);

}  // namespace zenfa
