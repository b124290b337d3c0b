#include "desktop/sealed/plain_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/fs/file_system.h"

namespace zenfa {

namespace {

[[noreturn]] void fail(const std::string& path, const char* what) {
    const int code = errno;
    throw FileError(path, std::string(what) + " (" + std::strerror(code) + ")", code);
}

}  // namespace

PlainStore::PlainStore(const std::string& path, Mode mode) : path_(path) {
    const int flags = (mode == Mode::Read ? O_RDONLY : O_RDWR | O_CREAT) | O_CLOEXEC;
    fd_ = ::open(path.c_str(), flags, 0600);
    if (fd_ < 0) fail(path, "cannot open");
}

PlainStore::~PlainStore() {
    if (fd_ >= 0) ::close(fd_);
}

std::int64_t PlainStore::length() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(path_, "cannot stat");
    return st.st_size;
}

Bytes PlainStore::readAt(std::int64_t offset, std::size_t count) const {
    Bytes out(count);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd_, out.data() + got, count - got, offset + static_cast<std::int64_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(path_, "read failed");
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

void PlainStore::writeAt(std::int64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, offset + static_cast<std::int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(path_, "write failed");
        }
        done += static_cast<std::size_t>(n);
    }
}

void PlainStore::truncate(std::int64_t length) {
    if (::ftruncate(fd_, length) != 0) fail(path_, "truncate failed");
}

void PlainStore::flush() {
    if (::fsync(fd_) != 0) fail(path_, "flush failed");
}

void PlainStore::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(path_, "close failed");
}

void syncFolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(folder, "cannot open folder");
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) fail(folder, "flush failed");
}

}  // namespace zenfa
