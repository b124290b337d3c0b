#include "desktop/sealed/sealed_io.h"

#include <algorithm>
#include <filesystem>
#include <regex>

#include "desktop/sealed/plain_store.h"
#include "desktop/sealed/sealed_file.h"

namespace zenfa {

namespace {

namespace fsys = std::filesystem;

constexpr std::int64_t kBlock = 65536;

const std::regex& databaseNames() {
    static const std::regex re(R"(\.db(-wal|-shm|-journal)?$)");
    return re;
}
const std::regex& onionKeyNames() {
    static const std::regex re(R"(^onion(_k[234])?\.key(\.new)?(\.carry)?$)");
    return re;
}
const std::regex& mediaFolders() {
    static const std::regex re(R"(^(media|wallpapers)(_k[234])?$)");
    return re;
}

fsys::path normal(const std::string& path) {
    std::error_code ec;
    fsys::path absolute = fsys::absolute(path, ec);
    return (ec ? fsys::path(path) : absolute).lexically_normal();
}

// The parts of `path` below `folder`; nothing when it does not lie below it.
std::optional<std::vector<std::string>> partsBelow(const fsys::path& path, const std::string& folder) {
    const fsys::path relative = path.lexically_relative(normal(folder));
    if (relative.empty() || *relative.begin() == ".." || relative == ".") return std::nullopt;
    std::vector<std::string> parts;
    for (const auto& part : relative) parts.push_back(part.string());
    return parts;
}

}  // namespace

SealedAreas::SealedAreas(std::string docs, std::string support, std::optional<std::string> tmp, SecureBytes filesKey,
                         std::optional<SecureBytes> sessionKey)
    : docs_(std::move(docs)),
      support_(std::move(support)),
      tmp_(std::move(tmp)),
      filesKey_(std::move(filesKey)),
      sessionKey_(std::move(sessionKey)) {}

std::optional<std::string> SealedAreas::areaOf(const std::string& path) const {
    const fsys::path p = normal(path);
    const std::string base = p.filename().string();
    if (std::regex_search(base, databaseNames())) return std::nullopt;
    if (auto parts = partsBelow(p, docs_)) {
        if (parts->size() == 1) {
            if (std::regex_search(base, onionKeyNames())) return kFilesArea;
            return std::nullopt;
        }
        const std::string& first = parts->front();
        if (first == "restore_stage" || first == "restore_hidden") return kFilesArea;
        std::smatch media;
        if (std::regex_match(first, media, mediaFolders())) {
            if (parts->size() >= 3 && ((*parts)[1] == "fetch" || (*parts)[1] == "held")) return std::nullopt;
            return media[2].str();
        }
        return std::nullopt;
    }
    if (auto parts = partsBelow(p, support_)) {
        const std::string& first = parts->front();
        if (first == "translate" || first == "voice" || first.rfind(kPlainPrefsPrefix, 0) == 0) return std::nullopt;
        return kFilesArea;
    }
    if (tmp_) {
        if (auto parts = partsBelow(p, *tmp_)) {
            if (parts->front() == "engine") return std::nullopt;
            return kSessionArea;
        }
    }
    return std::nullopt;
}

std::optional<SecureBytes> SealedAreas::keyFor(const std::string& path) const {
    const auto area = areaOf(path);
    if (!area) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (*area == kFilesArea) {
        if (filesKey_.empty()) throw SealedLocked(path);
        return filesKey_.clone();
    }
    if (*area == kSessionArea) {
        if (!sessionKey_) throw SealedLocked(path);
        return sessionKey_->clone();
    }
    auto found = named_.find(*area);
    if (found != named_.end()) return found->second.clone();
    if (opener_) {
        if (auto key = opener_(*area)) {
            auto kept = named_.emplace(*area, std::move(*key)).first;
            return kept->second.clone();
        }
    }
    throw SealedLocked(path);
}

bool SealedAreas::plainOutAllowed(const std::string& path) {
    return normal(path).string().rfind("/proc/self/fd/", 0) == 0;
}

void SealedAreas::setKeyOpener(KeyOpener opener) {
    std::lock_guard lock(mutex_);
    opener_ = std::move(opener);
}

void SealedAreas::putKey(const std::string& area, SecureBytes key) {
    std::lock_guard lock(mutex_);
    named_[area] = std::move(key);
}

void SealedAreas::dropKey(const std::string& area) {
    std::lock_guard lock(mutex_);
    named_.erase(area);
}

void SealedAreas::dropFilesKey() {
    std::lock_guard lock(mutex_);
    filesKey_ = SecureBytes();
}

void SealedAreas::markAllSealed(const std::string& area) {
    std::lock_guard lock(mutex_);
    allSealed_.insert(area);
}

bool SealedAreas::allSealed(const std::string& area) const {
    std::lock_guard lock(mutex_);
    return allSealed_.count(area) > 0;
}

SealedFileSystem::SealedFileSystem(std::shared_ptr<SealedAreas> areas, const ChunkCrypto& crypto,
                                   std::shared_ptr<PlainFileSystem> plain)
    : areas_(std::move(areas)), crypto_(crypto), plain_(std::move(plain)) {}

namespace {

class StoredContents final : public PlainContents {
public:
    explicit StoredContents(const std::string& path) : store_(path, PlainStore::Mode::Read) {}
    std::int64_t length() override { return store_.length(); }
    std::size_t read(std::span<std::uint8_t> into) override {
        const Bytes got = store_.readAt(at_, into.size());
        std::copy(got.begin(), got.end(), into.begin());
        at_ += std::int64_t(got.size());
        return got.size();
    }

private:
    PlainStore store_;
    std::int64_t at_ = 0;
};

class OpenedContents final : public PlainContents {
public:
    explicit OpenedContents(std::unique_ptr<SealedRandomAccessFile> file) : file_(std::move(file)) {}
    ~OpenedContents() override { file_->closeSync(); }
    std::int64_t length() override { return file_->lengthSync(); }
    std::size_t read(std::span<std::uint8_t> into) override { return std::size_t(file_->readIntoSync(into)); }

private:
    std::unique_ptr<SealedRandomAccessFile> file_;
};

}  // namespace

std::unique_ptr<PlainContents> plainContents(const std::string& path) {
    return std::make_unique<StoredContents>(path);
}

std::unique_ptr<PlainContents> SealedFileSystem::openContents(const std::string& path) {
    const auto area = areas_->areaOf(path);
    if (!area || isPlain(path, *area)) return plainContents(path);
    const auto key = areas_->keyFor(path);
    return std::make_unique<OpenedContents>(SealedRandomAccessFile::over(
        std::make_unique<PlainStore>(path, PlainStore::Mode::Read), path, key->span(), crypto_, false));
}

bool SealedFileSystem::isPlain(const std::string& path, const std::string& area) {
    if (plain_->entry(path).kind != FileEntry::Kind::File) return false;
    PlainStore store(path, PlainStore::Mode::Read);
    if (store.length() == 0) return false;
    const Bytes head = store.readAt(0, kSealedHeadBytes);
    if (sealed_format::isSealedHead(head)) return false;
    if (areas_->allSealed(area)) throw SealedDamaged(path, "plain where all is sealed");
    return true;
}

Bytes SealedFileSystem::read(const std::string& path) {
    const auto area = areas_->areaOf(path);
    if (!area || isPlain(path, *area)) return plain_->read(path);
    const auto key = areas_->keyFor(path);
    return readSealedFile(path, key->span(), crypto_);
}

void SealedFileSystem::write(const std::string& path, std::span<const std::uint8_t> bytes) {
    const auto key = areas_->keyFor(path);
    if (!key) return plain_->write(path, bytes);
    writeSealedFile(path, key->span(), crypto_, bytes);
}

void SealedFileSystem::append(const std::string& path, std::span<const std::uint8_t> bytes) {
    const auto key = areas_->keyFor(path);  // a locked area fails first
    if (!key || isPlain(path, *areas_->areaOf(path))) return plain_->append(path, bytes);
    auto file = SealedRandomAccessFile::over(std::make_unique<PlainStore>(path, PlainStore::Mode::ReadWrite), path,
                                             key->span(), crypto_, true, false);
    file->setPositionSync(file->lengthSync());
    file->writeFromSync(bytes);
    file->flushSync();
    file->closeSync();
}

std::uint64_t SealedFileSystem::size(const std::string& path) {
    const auto area = areas_->areaOf(path);
    const std::uint64_t stored = plain_->size(path);
    if (!area || stored == 0 || isPlain(path, *area)) return stored;
    const auto plainLength = sealed_format::plainLengthFor(static_cast<std::int64_t>(stored));
    if (!plainLength) throw SealedDamaged(path, "cut off");
    return static_cast<std::uint64_t>(*plainLength);
}

void SealedFileSystem::rename(const std::string& from, const std::string& to) {
    const auto fromArea = areas_->areaOf(from), toArea = areas_->areaOf(to);
    if (!fromArea && !toArea) return plain_->rename(from, to);
    std::optional<SecureBytes> fromKey, toKey;
    try {
        fromKey = areas_->keyFor(from);
        toKey = areas_->keyFor(to);
    } catch (const SealedLocked&) {
        fromKey.reset();
        toKey.reset();
    }
    const bool fromPlain = !fromArea || isPlain(from, *fromArea);
    if (fromKey && toKey && !fromPlain && fromKey->equals(toKey->span())) return plain_->rename(from, to);
    if (fromArea && !fromPlain && !toArea && !SealedAreas::plainOutAllowed(to))
        throw FileError(from, "a sealed file goes out only by a save");
    if (fromArea && !fromPlain && !fromKey) throw SealedLocked(from);
    if (toArea && !toKey) throw SealedLocked(to);
    const std::string staged = toArea ? to + ".carry" : to;
    try {
        carry(from, fromKey, fromPlain, staged, toKey);
        if (toArea) plain_->rename(staged, to);
    } catch (...) {
        if (toArea) {
            try {
                plain_->remove(staged);
            } catch (...) {
            }
        }
        throw;
    }
    plain_->shred(from);
}

void SealedFileSystem::copyPlainOut(const std::string& from, const std::string& to) {
    const auto area = areas_->areaOf(from);
    const bool plain = !area || isPlain(from, *area);
    carry(from, plain ? std::nullopt : areas_->keyFor(from), plain, to, std::nullopt);
}

void SealedFileSystem::copyIn(const std::string& plainFrom, const std::string& to, const std::string& keyPath) {
    carry(plainFrom, std::nullopt, true, to, areas_->keyFor(keyPath.empty() ? to : keyPath));
}

void SealedFileSystem::carry(const std::string& from, const std::optional<SecureBytes>& fromKey, bool fromPlain,
                             const std::string& to, const std::optional<SecureBytes>& toKey) {
    std::unique_ptr<SealedRandomAccessFile> sealedIn;
    std::unique_ptr<PlainStore> plainIn;
    std::int64_t length = 0;
    if (fromPlain) {
        plainIn = std::make_unique<PlainStore>(from, PlainStore::Mode::Read);
        length = plainIn->length();
    } else {
        sealedIn = SealedRandomAccessFile::over(std::make_unique<PlainStore>(from, PlainStore::Mode::Read), from,
                                                fromKey->span(), crypto_, false);
        length = sealedIn->lengthSync();
    }
    std::unique_ptr<SealedRandomAccessFile> sealedOut;
    std::unique_ptr<PlainStore> plainOut;
    if (toKey) {
        sealedOut = SealedRandomAccessFile::over(std::make_unique<PlainStore>(to, PlainStore::Mode::ReadWrite), to,
                                                 toKey->span(), crypto_, true, true);
    } else {
        plainOut = std::make_unique<PlainStore>(to, PlainStore::Mode::ReadWrite);
        plainOut->truncate(0);
    }
    for (std::int64_t at = 0; at < length; at += kBlock) {
        const std::int64_t n = std::min(kBlock, length - at);
        Bytes raw = plainIn ? plainIn->readAt(at, static_cast<std::size_t>(n)) : sealedIn->readSync(n);
        const SecureBytes block(raw);
        wipe(raw.data(), raw.size());
        if (static_cast<std::int64_t>(block.size()) != n) throw SealedDamaged(from, "cut off");
        if (sealedOut) {
            sealedOut->writeFromSync(block.span());
        } else {
            plainOut->writeAt(at, block.span());
        }
    }
    if (sealedOut) {
        sealedOut->flushSync();
        sealedOut->closeSync();
    } else {
        plainOut->flush();
        plainOut->close();
    }
}

}  // namespace zenfa
