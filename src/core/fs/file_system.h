// The one door to files the program reads and writes.
//
// Code outside this layer never opens files itself, so that a sealing
// implementation can be installed process-wide at unlock without touching any
// caller. Paths are UTF-8. Failures throw FileError with the path and the
// reason; a missing file is a failure for reads, not for removals.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/encoding.h"

namespace zenfa {

class FileError : public std::runtime_error {
public:
    FileError(const std::string& path, const std::string& reason, int osError = 0)
        : std::runtime_error(path + ": " + reason), path_(path), osError_(osError) {}
    const std::string& path() const { return path_; }
    // The operating system's error number, 0 when the failure was not its.
    int osError() const { return osError_; }

private:
    std::string path_;
    int osError_ = 0;
};

// What stands at a path, looked at without following links.
struct FileEntry {
    enum class Kind { None, File, Folder, Link, Other };
    Kind kind = Kind::None;
    std::int64_t modifiedMs = 0;  // wall-clock milliseconds; 0 for None
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual Bytes read(const std::string& path) = 0;
    // Replaces the file whole: writes "<path>.new", flushes it to disk, then
    // renames it over `path`, so a crash leaves either the old or the new file.
    virtual void write(const std::string& path, std::span<const std::uint8_t> bytes) = 0;
    virtual void append(const std::string& path, std::span<const std::uint8_t> bytes) = 0;

    virtual bool exists(const std::string& path) = 0;
    virtual bool isDirectory(const std::string& path) = 0;
    virtual std::uint64_t size(const std::string& path) = 0;
    virtual FileEntry entry(const std::string& path) = 0;
    // Names (not paths) of the entries of a folder, sorted; empty when it is missing.
    virtual std::vector<std::string> list(const std::string& folder) = 0;

    virtual void makeFolders(const std::string& path) = 0;
    virtual void rename(const std::string& from, const std::string& to) = 0;
    // Removes a file or an empty folder; nothing happens when it is missing.
    virtual void remove(const std::string& path) = 0;
    // Removes a folder and everything below it; nothing happens when it is missing.
    virtual void removeTree(const std::string& path) = 0;
    // Overwrites the file's bytes with zeros, flushes, then removes it. A
    // symbolic link is removed itself; what it points to is left alone.
    virtual void shred(const std::string& path) = 0;
};

// Plain files on the local disk. Files it makes are for this user only
// (0600), and so are the folders (0700).
class PlainFileSystem : public FileSystem {
public:
    Bytes read(const std::string& path) override;
    void write(const std::string& path, std::span<const std::uint8_t> bytes) override;
    void append(const std::string& path, std::span<const std::uint8_t> bytes) override;
    bool exists(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    std::uint64_t size(const std::string& path) override;
    FileEntry entry(const std::string& path) override;
    std::vector<std::string> list(const std::string& folder) override;
    void makeFolders(const std::string& path) override;
    void rename(const std::string& from, const std::string& to) override;
    void remove(const std::string& path) override;
    void removeTree(const std::string& path) override;
    void shred(const std::string& path) override;

    // Copies a file in chunks of 64 KiB through "<to>.new" and a rename, so a
    // large file never sits in memory whole.
    void copy(const std::string& from, const std::string& to);
};

// The file system in force, held for as long as the handle lives. Each call
// on `files()` holds it for that call; a worker that keeps a handle
// (`auto fs = files();`) keeps its file system for its whole run, even when
// another is installed meanwhile.
class Files {
public:
    explicit Files(std::shared_ptr<FileSystem> fs) : fs_(std::move(fs)) {}

    Bytes read(const std::string& path) { return fs_->read(path); }
    void write(const std::string& path, std::span<const std::uint8_t> bytes) { fs_->write(path, bytes); }
    void append(const std::string& path, std::span<const std::uint8_t> bytes) { fs_->append(path, bytes); }
    bool exists(const std::string& path) { return fs_->exists(path); }
    bool isDirectory(const std::string& path) { return fs_->isDirectory(path); }
    std::uint64_t size(const std::string& path) { return fs_->size(path); }
    FileEntry entry(const std::string& path) { return fs_->entry(path); }
    std::vector<std::string> list(const std::string& folder) { return fs_->list(folder); }
    void makeFolders(const std::string& path) { fs_->makeFolders(path); }
    void rename(const std::string& from, const std::string& to) { fs_->rename(from, to); }
    void remove(const std::string& path) { fs_->remove(path); }
    void removeTree(const std::string& path) { fs_->removeTree(path); }
    void shred(const std::string& path) { fs_->shred(path); }

    FileSystem& get() const { return *fs_; }
    const std::shared_ptr<FileSystem>& shared() const { return fs_; }

private:
    std::shared_ptr<FileSystem> fs_;
};

// The file system in force (plain until another is installed); safe on any thread.
Files files();
// Installs `fs` process-wide; nullptr restores the plain one. Returns the previous one.
std::shared_ptr<FileSystem> installFileSystem(std::shared_ptr<FileSystem> fs);

// Joins path parts with the platform separator.
std::string joinPath(std::string_view base, std::string_view name);

}  // namespace zenfa
