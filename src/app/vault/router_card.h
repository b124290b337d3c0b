// The cards the everyday database keeps for chats hidden in the vault: a
// peer card per hidden contact, a group card listing the members the everyday
// side does not know, the devices of a hidden contact, and the move lists of
// a move that has not finished.
//
// Cards are written with their keys in a fixed order and optional keys left
// out, so equal cards give equal texts and rewriting can compare texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "core/wire/carried_forms.h"

namespace zenfa::vault {

// One linked device of a hidden contact.
struct DeviceEntry {
    int their = 0;  // their device number, 1 to 127
    int my = 1;     // my device number, 1 to 127
    std::string key;  // the device's identity key, 66 lower-case hex digits
    std::optional<std::string> seed;  // the pairing seed, 64 lower-case hex digits
    bool opener = false;  // no session yet: the next frame must open one
    bool operator==(const DeviceEntry&) const = default;
};

struct HiddenDevices {
    std::string identityKey;  // 66 lower-case hex digits, with the leading 05
    std::int64_t ident = 0;
    std::vector<DeviceEntry> entries;
    bool multiDevice = false;
    bool operator==(const HiddenDevices&) const = default;

    // None unless the object is well formed and lists a valid entry or "r".
    static std::optional<HiddenDevices> fromJson(const Json& json);
    Json toJson() const;
};

struct RouterCard {
    std::string id;
    std::string onion;
    std::string xpub;
    bool backPaired = false;
    bool blocked = false;
    std::optional<std::int64_t> blockFrom;
    std::optional<std::string> verifiedKey;  // lower case
    bool vkStated = false;
    std::optional<wire::ShotsWord> shots;
    std::optional<HiddenDevices> devices;
    bool operator==(const RouterCard&) const = default;

    // None unless `json` is an object and the id (`id`, else "h") is a non-empty text.
    static std::optional<RouterCard> fromJson(const Json& json, const std::optional<std::string>& id = std::nullopt);
    Json toJson() const;
};

// A card naming the files of a move that has not finished.
struct PendingMove {
    std::string chatId;
    bool isGroup = false;
    std::vector<std::string> files;
    bool hiding = false;  // "mv" (into the vault) rather than "bk" (back out)
    bool operator==(const PendingMove&) const = default;
};

// A block start rounded up to a whole day.
std::int64_t dayCeil(std::int64_t ms);

std::string peerCard(const RouterCard& card);
std::string groupCard(const std::vector<RouterCard>& cards);
// The card text with "mv" set to the files; throws when the text is not JSON.
std::string hidingCard(const std::string& card, const std::vector<std::string>& files);
// A stored card or meta text decoded; none reads as "{}", and anything that
// is not JSON reads as an empty object.
Json routerJson(const std::optional<std::string>& text);

}  // namespace zenfa::vault
