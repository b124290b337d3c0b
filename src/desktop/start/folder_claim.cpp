#include "desktop/start/folder_claim.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <QCoreApplication>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fs/file_system.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace fs = std::filesystem;

namespace {

// The open lock file; never closed, so the lock lasts as long as the process.
int gLockFd = -1;

fs::path claimPath(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string verdictOf(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(claimPath(folder).parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "private";

    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return "private";
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return "owner";
    if ((st.st_mode & 07777) != 0700) {
        if (::chmod(folder.c_str(), 0700) != 0) return "private";
        if (::lstat(folder.c_str(), &st) != 0 || (st.st_mode & 07777) != 0700) return "private";
    }

    if (gLockFd >= 0) return "locked";
    const std::string lockPath = folder + "/" + kFolderLockFile;
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno == ELOOP ? "owner" : "private";
    struct stat lst {};
    if (::fstat(fd, &lst) != 0 || !S_ISREG(lst.st_mode)) {
        ::close(fd);
        return "private";
    }
    if (lst.st_uid != ::geteuid()) {
        ::close(fd);
        return "owner";
    }
    if ((lst.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return "private";
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? "locked" : "private";
    }
    gLockFd = fd;
    return "ok";
}

bool keptPath(const fs::path& file, const std::vector<fs::path>& kept) {
    return std::any_of(kept.begin(), kept.end(), [&](const fs::path& k) {
        auto [ki, fi] = std::mismatch(k.begin(), k.end(), file.begin(), file.end());
        return ki == k.end();
    });
}

}  // namespace

std::string deskDataDir() {
    // The application is named "Zenfa" (and has no organisation), so its data
    // folder is "Zenfa" in the user's data folder; without an application
    // object the same place is spelled out.
    if (QCoreApplication::instance() && QCoreApplication::applicationName() == QStringLiteral("Zenfa") &&
        QCoreApplication::organizationName().isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QStringLiteral(".");
    return (base + QStringLiteral("/Zenfa")).toStdString();
}

std::string claimDataFolder(const std::string& folder) {
    const std::string verdict = verdictOf(folder);
    ::setenv(kFolderVerdictVar, verdict.c_str(), 1);
    return verdict;
}

std::optional<DesktopStop> claimFolder() {
    const char* value = std::getenv(kFolderVerdictVar);
    const std::string verdict = value ? value : "";
    if (verdict == "ok") return std::nullopt;
    if (verdict == "locked") return DesktopStop::alreadyOpen;
    if (verdict == "owner") return DesktopStop::notYours;
    return DesktopStop::notPrivate;
}

bool linkAsked(const std::string& folder) {
    const char* value = std::getenv(kLinkNextVar);
    if (!value || std::string(value) != "1") return false;
    std::error_code ec;
    const fs::path dir = claimPath(folder);
    if (fs::exists(fs::symlink_status(dir / "vault.kv", ec))) return false;
    if (fs::exists(fs::symlink_status(dir / "vault.kv.new", ec))) return false;
    return true;
}

void clearFolder(const std::string& folder, const std::vector<std::string>& kept) {
    std::error_code ec;
    const fs::path dir = claimPath(folder);
    if (!fs::exists(fs::symlink_status(dir, ec))) return;
    std::vector<fs::path> keptPaths;
    for (const auto& k : kept) keptPaths.push_back(claimPath(k).lexically_normal());
    std::vector<fs::path> found;
    try {
        for (fs::recursive_directory_iterator it(dir), end; it != end; ++it) {
            if (it->is_symlink()) {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file()) found.push_back(it->path().lexically_normal());
        }
    } catch (const std::exception& e) {
        traceFailure("clear", "the temporary folder was not cleared", e);
        return;
    }
    for (const auto& file : found)
        if (!keptPath(file, keptPaths)) {
            // Zero-filled, flushed and deleted; a file that fails is skipped.
            try {
                const auto text = file.u8string();
                PlainFileSystem().shred(std::string(text.begin(), text.end()));
            } catch (...) {
            }
        }
}

}  // namespace zenfa
