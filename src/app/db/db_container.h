// What the database layer knows of a container: its id, its file, where its
// key comes from and how new keys look. The four containers are fixed.
#pragma once

#include <optional>
#include <string>

namespace zenfa {

class DbContainer {
public:
    enum class Kind { Everyday, Decoy, EverydayVault, DecoyVault };

    // The container of `kind` whose files live in `documentsFolder`.
    DbContainer(Kind kind, std::string documentsFolder);
    // The container with one of the four ids, or none.
    static std::optional<DbContainer> byId(const std::string& id, std::string documentsFolder);

    Kind kind() const { return kind_; }
    // 32 decimal digits, "000...0001" to "000...0004".
    std::string id() const;
    // "vesk.db", "k2.db", "k3.db", "k4.db".
    std::string fileName() const;
    // The key-store entry that holds the key, or none (the vaults).
    std::optional<std::string> keyStoreEntry() const;
    bool rawKeys() const { return kind_ != Kind::Everyday; }
    bool takesOutsideKey() const { return kind_ == Kind::EverydayVault || kind_ == Kind::DecoyVault; }
    // "", "_k2", "_k3", "_k4".
    std::string folderSuffix() const;
    const std::string& documentsFolder() const { return folder_; }
    std::string dbPath() const;
    // A fresh key: 64 lower-case hex digits of 32 random bytes, wrapped as
    // "x'...'" for a container whose keys are raw keys. Wipe it after use.
    std::string newKey() const;

private:
    Kind kind_;
    std::string folder_;
};

}  // namespace zenfa
