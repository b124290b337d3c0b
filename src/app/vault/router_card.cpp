// Reading and writing hidden-chat cards.
#include "app/vault/router_card.h"

#include <algorithm>
#include <cctype>

namespace zenfa::vault {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

bool isOne(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number_integer() && it->get<std::int64_t>() == 1;
}

bool lowerHexOf(const Json& value, std::size_t length) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool deviceNumber(const Json& value) {
    if (!value.is_number_integer()) return false;
    auto n = value.get<std::int64_t>();
    return n >= 1 && n <= 127;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::int64_t dayCeil(std::int64_t ms) { return ((ms + kDayMs - 1) / kDayMs) * kDayMs; }

std::optional<HiddenDevices> HiddenDevices::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    auto k = json.find("k"), i = json.find("i"), p = json.find("p");
    if (k == json.end() || !lowerHexOf(*k, 66)) return std::nullopt;
    if (i == json.end() || !i->is_number_integer()) return std::nullopt;
    if (p == json.end() || !p->is_array()) return std::nullopt;
    HiddenDevices devices;
    devices.identityKey = k->get<std::string>();
    devices.ident = i->get<std::int64_t>();
    devices.multiDevice = isOne(json, "r");
    for (const auto& item : *p) {
        if (!item.is_array() || item.size() != 5) continue;
        if (!deviceNumber(item[0]) || !deviceNumber(item[1]) || !lowerHexOf(item[2], 66)) continue;
        const bool noSeed = item[3].is_string() && item[3].get_ref<const std::string&>().empty();
        if (!noSeed && !lowerHexOf(item[3], 64)) continue;
        DeviceEntry entry;
        entry.their = static_cast<int>(item[0].get<std::int64_t>());
        entry.my = static_cast<int>(item[1].get<std::int64_t>());
        entry.key = item[2].get<std::string>();
        if (!noSeed) entry.seed = item[3].get<std::string>();
        entry.opener = item[4].is_number_integer() && item[4].get<std::int64_t>() == 1;
        devices.entries.push_back(std::move(entry));
    }
    if (devices.entries.empty() && !devices.multiDevice) return std::nullopt;
    return devices;
}

Json HiddenDevices::toJson() const {
    Json list = Json::array();
    for (const auto& e : entries)
        list.push_back(Json::array({e.their, e.my, e.key, e.seed.value_or(""), e.opener ? 1 : 0}));
    Json out = Json::object();
    out["k"] = identityKey;
    out["i"] = ident;
    out["p"] = std::move(list);
    if (multiDevice) out["r"] = 1;
    return out;
}

std::optional<RouterCard> RouterCard::fromJson(const Json& json, const std::optional<std::string>& id) {
    if (!json.is_object()) return std::nullopt;
    RouterCard card;
    if (id) {
        card.id = *id;
    } else {
        auto h = json.find("h");
        if (h == json.end() || !h->is_string()) return std::nullopt;
        card.id = h->get<std::string>();
    }
    if (card.id.empty()) return std::nullopt;
    if (auto o = json.find("o"); o != json.end() && o->is_string()) card.onion = o->get<std::string>();
    if (auto x = json.find("x"); x != json.end() && x->is_string()) card.xpub = x->get<std::string>();
    card.backPaired = isOne(json, "bp");
    card.blocked = isOne(json, "bl");
    if (auto bs = json.find("bs"); card.blocked && bs != json.end() && bs->is_number_integer())
        card.blockFrom = bs->get<std::int64_t>();
    if (auto vk = json.find("vk"); vk != json.end() && vk->is_string()) {
        card.vkStated = true;
        if (!vk->get_ref<const std::string&>().empty()) card.verifiedKey = lower(vk->get<std::string>());
    }
    if (auto ss = json.find("ss"); ss != json.end()) card.shots = wire::ShotsWord::fromWire(*ss);
    if (auto dv = json.find("dv"); dv != json.end()) card.devices = HiddenDevices::fromJson(*dv);
    return card;
}

Json RouterCard::toJson() const {
    Json out = Json::object();
    out["h"] = id;
    out["o"] = onion;
    out["x"] = xpub;
    if (backPaired) out["bp"] = 1;
    if (blocked) out["bl"] = 1;
    if (blocked && blockFrom) out["bs"] = dayCeil(*blockFrom);
    out["vk"] = verifiedKey.value_or("");
    out["ss"] = shots.value_or(wire::ShotsWord{false, 0}).toWire();
    if (devices && (!devices->entries.empty() || devices->multiDevice)) out["dv"] = devices->toJson();
    return out;
}

std::string peerCard(const RouterCard& card) { return dumpJson(card.toJson()); }

std::string groupCard(const std::vector<RouterCard>& cards) {
    Json members = Json::array();
    for (const auto& card : cards) members.push_back(card.toJson());
    Json out = Json::object();
    out["m"] = std::move(members);
    return dumpJson(out);
}

std::string hidingCard(const std::string& card, const std::vector<std::string>& files) {
    Json decoded = Json::parse(card);  // not JSON: the caller's error
    Json out = decoded.is_object() ? decoded : Json::object();
    out["mv"] = files;
    return dumpJson(out);
}

Json routerJson(const std::optional<std::string>& text) {
    if (!text) return Json::object();
    auto parsed = parseJson(*text);
    return parsed ? *parsed : Json::object();
}

}  // namespace zenfa::vault
