// The fixed containers as the database layer sees them.
#include "app/db/db_container.h"

#include <sodium.h>

#include "core/fs/file_system.h"
#include "core/util/secure_bytes.h"

namespace zenfa {

DbContainer::DbContainer(Kind kind, std::string documentsFolder) : kind_(kind), folder_(std::move(documentsFolder)) {}

std::optional<DbContainer> DbContainer::byId(const std::string& id, std::string documentsFolder) {
    for (Kind kind : {Kind::Everyday, Kind::Decoy, Kind::EverydayVault, Kind::DecoyVault}) {
        DbContainer container(kind, documentsFolder);
        if (container.id() == id) return container;
    }
    return std::nullopt;
}

std::string DbContainer::id() const {
    return std::string(31, '0') + std::to_string(static_cast<int>(kind_) + 1);
}

std::string DbContainer::fileName() const {
    switch (kind_) {
    case Kind::Everyday: return "vesk.db";
    case Kind::Decoy: return "k2.db";
    case Kind::EverydayVault: return "k3.db";
    case Kind::DecoyVault: return "k4.db";
    }
    return "vesk.db";
}

std::optional<std::string> DbContainer::keyStoreEntry() const {
    if (kind_ == Kind::Everyday) return "vesk.db.passphrase";
    if (kind_ == Kind::Decoy) return "vesk.k2.key";
    return std::nullopt;
}

std::string DbContainer::folderSuffix() const {
    switch (kind_) {
    case Kind::Everyday: return "";
    case Kind::Decoy: return "_k2";
    case Kind::EverydayVault: return "_k3";
    case Kind::DecoyVault: return "_k4";
    }
    return "";
}

std::string DbContainer::dbPath() const { return joinPath(folder_, fileName()); }

std::string DbContainer::newKey() const {
    if (sodium_init() < 0) throw std::runtime_error("no secure random source");
    SecureBytes bytes(32);
    randombytes_buf(bytes.data(), bytes.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(67);
    if (rawKeys()) hex += "x'";
    for (std::uint8_t b : bytes.span()) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    if (rawKeys()) hex += "'";
    return hex;
}

}  // namespace zenfa
