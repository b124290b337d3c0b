#include "core/fs/file_system.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#define zenfa_fsync _commit
#define zenfa_fileno _fileno
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define zenfa_fsync fsync
#define zenfa_fileno fileno
#endif

namespace zenfa {

namespace fs = std::filesystem;

namespace {

fs::path toPath(std::string_view utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string fromPath(const fs::path& p) {
    auto u8 = p.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

[[noreturn]] void fail(const std::string& path, const std::string& what) {
    const int code = errno;
    throw FileError(path, what + " (" + std::strerror(code) + ")", code);
}

// A FILE* that always closes. Files it makes are for this user only.
struct File {
    std::FILE* f = nullptr;
    File(const std::string& path, const char* mode) {
#ifdef _WIN32
        f = _wfopen(toPath(path).c_str(), fs::path(mode).c_str());
#else
        const std::string_view m(mode);
        int flags = m.find('+') != std::string_view::npos ? O_RDWR : (m[0] == 'r' ? O_RDONLY : O_WRONLY);
        if (m[0] == 'w') flags |= O_CREAT | O_TRUNC;
        if (m[0] == 'a') flags |= O_CREAT | O_APPEND;
        // Shredding ("r+") and staging ("w") never write through a link.
        if (m[0] == 'w' || (m[0] == 'r' && (flags & O_RDWR))) flags |= O_NOFOLLOW;
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
        if (fd < 0) return;
        f = ::fdopen(fd, mode);
        if (!f) ::close(fd);
#endif
    }
    ~File() {
        if (f) std::fclose(f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Flushes to the disk and closes; false when either fails.
    bool syncClose() {
        bool ok = std::fflush(f) == 0 && zenfa_fsync(zenfa_fileno(f)) == 0;
        ok = std::fclose(f) == 0 && ok;
        f = nullptr;
        return ok;
    }
};

void writeAll(File& file, const std::string& path, std::span<const std::uint8_t> bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.f) != bytes.size()) fail(path, "write failed");
}

}  // namespace

Bytes PlainFileSystem::read(const std::string& path) {
    File file(path, "rb");
    if (!file.f) fail(path, "cannot open");
    Bytes out;
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.f)) > 0) out.insert(out.end(), buffer, buffer + n);
    if (std::ferror(file.f)) fail(path, "read failed");
    return out;
}

void PlainFileSystem::write(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::string staged = path + ".new";
    std::error_code ec;
    try {
        File file(staged, "wb");
        if (!file.f) fail(staged, "cannot create");
        writeAll(file, staged, bytes);
        if (!file.syncClose()) fail(staged, "flush failed");
    } catch (...) {
        // A write cut short (disk full) leaves no staging copy behind.
        fs::remove(toPath(staged), ec);
        throw;
    }
    fs::rename(toPath(staged), toPath(path), ec);
    if (ec) {
        fs::remove(toPath(staged), ec);
        throw FileError(path, "cannot replace");
    }
}

void PlainFileSystem::copy(const std::string& from, const std::string& to) {
    File source(from, "rb");
    if (!source.f) fail(from, "cannot open");
    const std::string staged = to + ".new";
    std::error_code ec;
    try {
        File target(staged, "wb");
        if (!target.f) fail(staged, "cannot create");
        std::vector<std::uint8_t> buffer(65536);
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), source.f)) > 0)
            writeAll(target, staged, std::span(buffer.data(), n));
        if (std::ferror(source.f)) fail(from, "read failed");
        if (!target.syncClose()) fail(staged, "flush failed");
    } catch (...) {
        fs::remove(toPath(staged), ec);
        throw;
    }
    fs::rename(toPath(staged), toPath(to), ec);
    if (ec) {
        fs::remove(toPath(staged), ec);
        throw FileError(to, "cannot replace");
    }
}

void PlainFileSystem::append(const std::string& path, std::span<const std::uint8_t> bytes) {
    File file(path, "ab");
    if (!file.f) fail(path, "cannot open for appending");
    writeAll(file, path, bytes);
    if (std::fclose(std::exchange(file.f, nullptr)) != 0) fail(path, "close failed");
}

bool PlainFileSystem::exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(toPath(path), ec);
}

bool PlainFileSystem::isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(toPath(path), ec);
}

std::uint64_t PlainFileSystem::size(const std::string& path) {
    std::error_code ec;
    auto n = fs::file_size(toPath(path), ec);
    if (ec) throw FileError(path, "no size: " + ec.message());
    return n;
}

FileEntry PlainFileSystem::entry(const std::string& path) {
    std::error_code ec;
    const fs::path p = toPath(path);
    const fs::file_status status = fs::symlink_status(p, ec);
    FileEntry out;
    if (ec || status.type() == fs::file_type::not_found) return out;
    switch (status.type()) {
        case fs::file_type::regular: out.kind = FileEntry::Kind::File; break;
        case fs::file_type::directory: out.kind = FileEntry::Kind::Folder; break;
        case fs::file_type::symlink: out.kind = FileEntry::Kind::Link; break;
        default: out.kind = FileEntry::Kind::Other; break;
    }
    if (out.kind != FileEntry::Kind::Link) {
        const auto written = fs::last_write_time(p, ec);
        if (!ec) {
            // The file clock's epoch is not the wall clock's on every platform.
            const auto wall = std::chrono::time_point_cast<std::chrono::milliseconds>(
                written - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
            out.modifiedMs = wall.time_since_epoch().count();
        }
    }
    return out;
}

std::vector<std::string> PlainFileSystem::list(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(toPath(folder), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        names.push_back(fromPath(it->path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void PlainFileSystem::makeFolders(const std::string& path) {
    std::error_code ec;
#ifdef _WIN32
    fs::create_directories(toPath(path), ec);
    if (ec) throw FileError(path, "cannot create folder: " + ec.message());
#else
    // Each level made here is for this user only; levels that exist keep their modes.
    const fs::path target = toPath(path);
    std::vector<fs::path> missing;
    for (fs::path p = target; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) fail(fromPath(*it), "cannot create folder");
    }
    if (!fs::is_directory(target, ec)) throw FileError(path, "cannot create folder: not a folder");
#endif
}

void PlainFileSystem::rename(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(toPath(from), toPath(to), ec);
    if (ec) throw FileError(from, "cannot rename: " + ec.message());
}

void PlainFileSystem::remove(const std::string& path) {
    std::error_code ec;
    fs::remove(toPath(path), ec);
    if (ec) throw FileError(path, "cannot remove: " + ec.message());
}

void PlainFileSystem::removeTree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(toPath(path), ec);
    if (ec) throw FileError(path, "cannot remove: " + ec.message());
}

void PlainFileSystem::shred(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(toPath(path), ec);
    if (ec || status.type() == fs::file_type::not_found) return;
    // A link is removed itself: the file it points to is not ours to zero.
    if (status.type() == fs::file_type::regular) {
        File file(path, "r+b");
        if (!file.f) fail(path, "cannot open to shred");
#ifdef _WIN32
        std::uint64_t left = size(path);
#else
        struct stat opened {};
        if (::fstat(zenfa_fileno(file.f), &opened) != 0) fail(path, "cannot look at the file to shred");
        if (!S_ISREG(opened.st_mode)) throw FileError(path, "not a plain file to shred");
        std::uint64_t left = static_cast<std::uint64_t>(opened.st_size);
#endif
        static const std::uint8_t zeros[65536] = {};
        while (left > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof zeros));
            if (std::fwrite(zeros, 1, n, file.f) != n) fail(path, "shred write failed");
            left -= n;
        }
        if (!file.syncClose()) fail(path, "shred flush failed");
    }
    remove(path);
}

namespace {
std::mutex installedMutex;
std::shared_ptr<FileSystem>& installed() {
    static std::shared_ptr<FileSystem> fs = std::make_shared<PlainFileSystem>();
    return fs;
}
}  // namespace

Files files() {
    std::lock_guard lock(installedMutex);
    return Files(installed());
}

std::shared_ptr<FileSystem> installFileSystem(std::shared_ptr<FileSystem> fs) {
    if (!fs) fs = std::make_shared<PlainFileSystem>();
    std::lock_guard lock(installedMutex);
    // The previous one goes to the caller: handles out on workers keep it alive.
    return std::exchange(installed(), std::move(fs));
}

std::string joinPath(std::string_view base, std::string_view name) {
    return fromPath(toPath(base) / toPath(name));
}

}  // namespace zenfa
