// The sealed file system: once installed (at unlock), every file the program
// keeps in a sealed area of its data folder is stored in the sealed format
// under that area's key, without the code that writes it knowing. Paths
// outside every area, and database files anywhere, are stored plain.
//
// Areas: "*" (the files key), "~" (a key for this run only) and the
// containers' media areas ("" for the everyday container, "_k2" to "_k4").
// The areas are shared by every thread: a worker uses the same areas and keys
// as the main thread; a container's media key that has been dropped is
// dropped for workers too.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/fs/file_system.h"
#include "core/util/secure_bytes.h"
#include "desktop/sealed/sealed_errors.h"
#include "desktop/sealed/sealed_format.h"

namespace zenfa {

inline constexpr const char* kFilesArea = "*";
inline constexpr const char* kSessionArea = "~";
// Files the preferences platform writes by itself into the support folder start with this; they stay plain.
inline constexpr const char* kPlainPrefsPrefix = "zenfa_prefs";

class SealedAreas {
public:
    using KeyOpener = std::function<std::optional<SecureBytes>(const std::string& area)>;

    SealedAreas(std::string docs, std::string support, std::optional<std::string> tmp, SecureBytes filesKey,
                std::optional<SecureBytes> sessionKey);

    // The area of a path by the areas table, or nothing for a plain place.
    std::optional<std::string> areaOf(const std::string& path) const;
    bool sealedPlace(const std::string& path) const { return areaOf(path).has_value(); }
    // Nothing outside every area; SealedLocked when the area's key is not open.
    std::optional<SecureBytes> keyFor(const std::string& path) const;
    // Only a descriptor handed over by the host system.
    static bool plainOutAllowed(const std::string& path);

    void setKeyOpener(KeyOpener opener);
    void putKey(const std::string& area, SecureBytes key);
    // Forgets (zero-fills) a named area's key.
    void dropKey(const std::string& area);
    // Forgets (zero-fills) the files key: the "*" area is locked from then on.
    void dropFilesKey();
    // Areas whose stored files must all be sealed: a plain file there is damage.
    void markAllSealed(const std::string& area);
    bool allSealed(const std::string& area) const;

private:
    std::string docs_, support_;
    std::optional<std::string> tmp_;
    SecureBytes filesKey_;
    std::optional<SecureBytes> sessionKey_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, SecureBytes> named_;
    KeyOpener opener_;
    std::set<std::string> allSealed_;
};

// The plain contents of one file, read block by block.
class PlainContents {
public:
    virtual ~PlainContents() = default;
    virtual std::int64_t length() = 0;
    // Fills the front of `into`; answers the count, 0 at the end.
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;
};
// A plain file's bytes as they are stored.
std::unique_ptr<PlainContents> plainContents(const std::string& path);

class SealedFileSystem final : public FileSystem {
public:
    SealedFileSystem(std::shared_ptr<SealedAreas> areas, const ChunkCrypto& crypto,
                     std::shared_ptr<PlainFileSystem> plain = std::make_shared<PlainFileSystem>());

    // Whole sealed files; a plain file met in a sealed area reads plainly.
    Bytes read(const std::string& path) override;
    void write(const std::string& path, std::span<const std::uint8_t> bytes) override;
    // A plain file in a sealed area stays plain when appended to.
    void append(const std::string& path, std::span<const std::uint8_t> bytes) override;
    bool exists(const std::string& path) override { return plain_->exists(path); }
    bool isDirectory(const std::string& path) override { return plain_->isDirectory(path); }
    // The plain length of a sealed file; SealedDamaged("cut off") when the stored length does not fit.
    std::uint64_t size(const std::string& path) override;
    FileEntry entry(const std::string& path) override { return plain_->entry(path); }
    std::vector<std::string> list(const std::string& folder) override { return plain_->list(folder); }
    void makeFolders(const std::string& path) override { plain_->makeFolders(path); }
    // Within one area key the stored bytes move as they are; between keys, or
    // for a plain source, the contents are carried through "<to>.carry" and
    // the source is zero-filled and deleted. Sealed contents never go to a
    // plain place: "a sealed file goes out only by a save".
    void rename(const std::string& from, const std::string& to) override;
    void remove(const std::string& path) override { plain_->remove(path); }
    void removeTree(const std::string& path) override { plain_->removeTree(path); }
    void shred(const std::string& path) override { plain_->shred(path); }

    const std::shared_ptr<SealedAreas>& areas() const { return areas_; }
    // Block by block, each block zero-filled after use: the plain contents of
    // `from` into the plain file `to` (native copies only), and a plain file
    // into `to` sealed under the key of `keyPath` (of `to` itself when empty).
    void copyPlainOut(const std::string& from, const std::string& to);
    void copyIn(const std::string& plainFrom, const std::string& to, const std::string& keyPath = {});
    // The plain contents of a sealed file, or of a plain one, for the save
    // that takes a file out of the program.
    std::unique_ptr<PlainContents> openContents(const std::string& path);
    // Stored bytes as they are, for the few places that must see them.
    Files rawFileAccess() const { return Files(plain_); }

private:
    // Stored, not empty and without a sealed head; SealedDamaged where all is sealed.
    bool isPlain(const std::string& path, const std::string& area);
    void carry(const std::string& from, const std::optional<SecureBytes>& fromKey, bool fromPlain,
               const std::string& to, const std::optional<SecureBytes>& toKey);

    std::shared_ptr<SealedAreas> areas_;
    const ChunkCrypto& crypto_;
    std::shared_ptr<PlainFileSystem> plain_;
};

}  // namespace zenfa
