// The data folder of this computer and the start's first look at it.
//
// Only one instance of the program may use the folder. At start the program
// claims it itself: the folder must be a real folder owned by this user, it
// is made private (0700), and an exclusive lock is held on its file "lock"
// for as long as the process lives. The outcome is written into the
// environment variable ZENFA_FOLDER, replacing whatever was there, and the
// rest of the start reads it from there.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zenfa {

// Why the program shows the stop screen instead of the unlock screen.
enum class DesktopStop { alreadyOpen, notYours, notPrivate, failed };

inline constexpr const char* kFolderVerdictVar = "ZENFA_FOLDER";
inline constexpr const char* kLinkNextVar = "ZENFA_LINK_NEXT";
inline constexpr const char* kFolderLockFile = "lock";

// The program's own data folder: the application's data location
// (XDG_DATA_HOME, else ~/.local/share, then "Zenfa"). Tests move it by
// setting XDG_DATA_HOME.
std::string deskDataDir();

// Claims the folder (made with its parents when missing) and sets
// ZENFA_FOLDER: "ok", "locked" (another instance holds the lock), "owner"
// (the folder or its lock file belongs to another account, or is a link) or
// "private" (it could not be made private or locked). The lock stays held
// until the process ends; a second claim in the same process answers
// "locked" too.
std::string claimDataFolder(const std::string& folder);

// The verdict in ZENFA_FOLDER as a stop: none for "ok".
std::optional<DesktopStop> claimFolder();

// True when ZENFA_LINK_NEXT is exactly "1" and neither "vault.kv" nor
// "vault.kv.new" is in the folder.
bool linkAsked(const std::string& folder);

// Zero-fills and deletes every file under the folder (links are not
// followed) except those at or under a kept path; folders stay. A file that
// fails is skipped; a listing that fails is traced under "clear".
void clearFolder(const std::string& folder, const std::vector<std::string>& kept);

}  // namespace zenfa
