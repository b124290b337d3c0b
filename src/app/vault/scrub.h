// Taking the traces of hidden chats out of a database copy that leaves the
// device (a backup), and telling readers which chats a database hides.
#pragma once

#include <set>
#include <string>

#include <QCoroTask>

#include "app/db/db_access.h"

namespace zenfa::vault {

// Scrubs the open database: the router tables are emptied, and the sessions,
// identities and restart marks of hidden and forgotten peers and the drafts
// of hidden chats are deleted, with secure_delete on. Gives the peer ids it
// treated as hidden.
QCoro::Task<std::set<std::string>> scrubHidden(DbHandle db);
// The ids of hidden and forgotten chats of the database (groups without
// their "group:" prefix); empty for a database without the router tables.
QCoro::Task<std::set<std::string>> hiddenChatIds(DbHandle db);

}  // namespace zenfa::vault
