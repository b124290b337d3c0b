// Moving one chat at a time between a container's database ("main") and its
// hidden-chat vault, attached to the same connection as "v".
//
// Every step that changes rows is one transaction over both schemas; files
// are moved between the transactions by the caller. The move marks kept in
// the vault's vault_meta ("moves") name the chats whose move has begun, so
// that a move cut short is finished or undone before the next one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "app/db/vesk_db.h"
#include "app/vault/router_card.h"

namespace zenfa::vault {

struct ChatRef {
    std::string id;
    bool group = false;
    std::string text() const { return (group ? "g:" : "p:") + id; }
    bool operator==(const ChatRef&) const = default;
    auto operator<=>(const ChatRef&) const = default;
};

struct MoveMarks {
    std::set<ChatRef> in;   // hiding has begun
    std::set<ChatRef> out;  // bringing back has begun
    bool isEmpty() const { return in.empty() && out.empty(); }
    // None for empty marks (the key is then deleted).
    std::optional<std::string> encode() const;
    static MoveMarks decode(const std::optional<std::string>& text);
    MoveMarks with(const ChatRef& ref, bool hiding) const;
    MoveMarks without(const ChatRef& ref) const;
    bool operator==(const MoveMarks&) const = default;
};

// The two path prefixes of one container's files.
struct ChatFolders {
    std::string media;      // <documents>/media<suffix>/
    std::string wallpaper;  // image:<documents>/wallpapers<suffix>/
    static ChatFolders of(const VeskContainer& container, const std::string& documents);
};

// The pairs (device number, 33 key bytes) of a signed device list wire.
std::vector<std::pair<int, Bytes>> listEntries(const Bytes& wire);

// Asks whether a device key is the one pinned for a device of an identity;
// none while the multi-device layer has not started (every key is then taken).
using PinCheck = std::function<bool(int device, const std::string& keyHex)>;
std::function<std::optional<PinCheck>(const std::string& identityKey)>& pinnedBy();
// Whether a plain own-device frame names a chat (own frames) or belongs to a
// group (others); unset while the device layer has not started.
struct DeviceFrames {
    std::function<bool(const std::string& plain, bool group, const std::string& chatId)> ownNames;
    std::function<bool(const std::string& plain, const std::string& groupId)> ofGroup;
};
DeviceFrames& deviceFrames();

class SqlChatMover {
public:
    using Cards = std::map<std::string, std::pair<std::string, std::string>>;

    SqlChatMover(VeskDb& primary, VeskDb* vault);
    ~SqlChatMover();
    SqlChatMover(const SqlChatMover&) = delete;
    SqlChatMover& operator=(const SqlChatMover&) = delete;

    QCoro::Task<void> attach();
    void detach();
    bool attached() const { return attached_; }
    sql::Connection& connection() { return *conn_; }
    const ChatFolders& primaryFolders() const { return primaryFolders_; }
    const ChatFolders& vaultFolders() const { return vaultFolders_; }
    const VeskContainer& primaryContainer() const { return primary_.container(); }
    const VeskContainer& vaultContainer() const;

    bool held(const ChatRef& chat);
    bool hideable(const ChatRef& chat);
    // Whether "main" still holds the chat (a group row, or an accepted contact).
    bool holds(const ChatRef& chat);
    std::set<std::string> peopleIn(const ChatRef& chat, bool fromVault);
    Cards vaultCards();
    std::optional<std::string> hiddenCard(const ChatRef& chat);
    std::optional<HiddenDevices> hiddenDevices(const std::string& peer);
    // The chat's relative file names in a schema ("main" or "v").
    std::vector<std::string> files(const ChatRef& chat, const std::string& schema);

    MoveMarks marks();
    void putMarks(const MoveMarks& marks);

    // The transactions of a move.
    void copyIn(const ChatRef& chat, const MoveMarks& marks);
    std::vector<std::string> commitIn(const ChatRef& chat, std::int64_t at);
    void commitOut(const ChatRef& chat);
    void dropLive(const ChatRef& chat);
    void dropVault(const ChatRef& chat, const MoveMarks& marks);
    void storeMarks(const MoveMarks& marks);

    // Row work inside a caller's transaction.
    void copy(const ChatRef& chat, const std::string& from, const std::string& to);
    void drop(const ChatRef& chat, const std::string& schema);

private:
    const std::vector<std::string>& cols(const std::string& schema, const std::string& table);
    std::vector<std::string> shared(const std::string& from, const std::string& to, const std::string& table);
    void put(const std::string& table, const std::string& filter, const ChatRef& chat, const std::string& from,
             const std::string& to, const std::string& param);
    void index(const std::string& schema, std::int64_t base);
    const ChatFolders& foldersOf(const std::string& schema) const;
    bool named(const std::string& person, const std::string& schema);
    bool unheld(const std::string& person, const std::string& schema);
    std::set<std::string> peopleOf(const std::string& groupId, const std::string& schema);

    VeskDb& primary_;
    VeskDb* vault_;
    DbHandle conn_;
    ChatFolders primaryFolders_, vaultFolders_;
    std::optional<std::int64_t> secureDelete_;
    bool attached_ = false;
    std::map<std::string, std::vector<std::string>> columns_;
};

}  // namespace zenfa::vault
