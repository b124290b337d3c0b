// The versioned open of a keyed file.
#include "core/sql/versioned_open.h"

namespace zenfa::sql {

std::unique_ptr<Connection> openVersioned(const std::string& path, std::string_view key, const VersionSteps& steps) {
    std::unique_ptr<Connection> conn = Connection::open(path, key);
    if (steps.configure) steps.configure(*conn);
    int stored = conn->userVersion();
    if (stored == steps.version) return conn;
    conn->transaction(
        [&] {
            if (stored == 0) {
                if (steps.create) steps.create(*conn);
            } else if (stored < steps.version) {
                if (steps.upgrade) steps.upgrade(*conn, stored);
            }
            // A file stamped above the wanted version runs neither and is stamped down.
            conn->setUserVersion(steps.version);
        },
        TxKind::Exclusive);
    return conn;
}

}  // namespace zenfa::sql
