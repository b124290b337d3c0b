// The cards of hidden chats, built from the vault's rows through the mover's
// connection ("v" the vault, "main" the everyday database).
#include <algorithm>
#include <cctype>

#include "app/db/rows/group_shots_rows.h"
#include "app/vault/chat_mover.h"

namespace zenfa::vault {

namespace {

const char* const kBlockFrom =
    "(SELECT COALESCE(s.listen_from, s.from_at) FROM v.block_spans s WHERE s.peer_id = c.vesk_id AND s.to_at IS NULL "
    "ORDER BY s.from_at DESC LIMIT 1) AS block_from";

RouterCard cardOfRow(const sql::Row& row) {
    RouterCard card;
    card.id = row.text("vesk_id");
    card.onion = row.text("onion");
    card.xpub = row.text("xpub");
    card.backPaired = row.integer("back_paired") == 1;
    card.blocked = row.integer("blocked") == 1;
    card.blockFrom = row.optInt("block_from");
    if (auto vk = row.optText("verified_key"); vk && !vk->empty()) {
        std::transform(vk->begin(), vk->end(), vk->begin(), [](unsigned char c) { return std::tolower(c); });
        card.verifiedKey = std::move(vk);
    }
    card.vkStated = true;
    return card;
}

}  // namespace

std::optional<std::string> SqlChatMover::hiddenCard(const ChatRef& chat) {
    if (chat.group) {
        std::vector<RouterCard> members;
        for (const auto& row : conn_->query(
                 std::string("SELECT c.vesk_id, c.onion, c.xpub, c.back_paired, c.blocked, c.verified_key, ") +
                     kBlockFrom +
                     " FROM v.group_members gm JOIN v.contacts c ON c.vesk_id = gm.vesk_id WHERE gm.group_id = ?1 "
                     "AND NOT EXISTS (SELECT 1 FROM main.contacts x WHERE x.vesk_id = gm.vesk_id) AND NOT EXISTS "
                     "(SELECT 1 FROM v.groups g WHERE g.group_id = ?1 AND g.ended_at IS NOT NULL) ORDER BY c.vesk_id",
                 {chat.id}))
            members.push_back(cardOfRow(row));
        return groupCard(members);
    }
    const auto& columns = cols("v", "contacts");
    const bool shots = std::find(columns.begin(), columns.end(), "shots_at") != columns.end();
    auto row = conn_->queryOne(std::string("SELECT c.vesk_id, c.onion, c.xpub, c.back_paired, c.blocked, ") +
                                   (shots ? "c.shots_on, c.shots_at, " : "") + "c.verified_key, " + kBlockFrom +
                                   " FROM v.contacts c WHERE c.vesk_id = ?1",
                               {chat.id});
    if (!row) return std::nullopt;
    RouterCard card = cardOfRow(*row);
    if (shots && row->at("shots_at").isInteger())
        card.shots = wire::ShotsWord{row->integer("shots_on") == 1, row->integer("shots_at")};
    if (!card.blocked) card.devices = hiddenDevices(chat.id);
    return peerCard(card);
}

std::optional<HiddenDevices> SqlChatMover::hiddenDevices(const std::string& peer) {
    try {
        auto contact =
            conn_->queryOne("SELECT ikey, ident, caps FROM v.contacts WHERE vesk_id = ?1 AND accepted = 1", {peer});
        if (!contact || contact->isNull("ikey")) return std::nullopt;
        const std::string ikey = contact->text("ikey");
        HiddenDevices devices;
        devices.identityKey = ikey;
        devices.ident = contact->integer("ident");
        devices.multiDevice = capsOfText(contact->optText("caps")).count("dv") > 0;
        auto list = conn_->queryOne("SELECT wire FROM v.dev_lists WHERE ident = ? AND owner = ?", {devices.ident, ikey});
        if (!list || !list->at("wire").isBytes()) {
            if (devices.multiDevice) return devices;
            return std::nullopt;
        }
        std::map<int, std::string> seeds;
        for (const auto& row : conn_->query("SELECT their_device, seed FROM v.pairs WHERE ident = ? AND peer = ? AND "
                                            "my_device = 1 AND their_device != 1 AND conv = 4",
                                            {devices.ident, ikey})) {
            auto seed = row.optBytes("seed");
            if (seed && seed->size() == 32) seeds[static_cast<int>(row.integer("their_device"))] = toHex(*seed);
        }
        std::set<int> sessions;
        for (const auto& row : conn_->query(
                 "SELECT device_id FROM v.sessions WHERE ident = ? AND address = ? AND device_id >= 2",
                 {devices.ident, peer}))
            sessions.insert(static_cast<int>(row.integer("device_id")));
        std::optional<PinCheck> check = pinnedBy() ? pinnedBy()(ikey) : std::nullopt;
        for (const auto& [device, key] : listEntries(list->bytes("wire"))) {
            if (device == 1) continue;
            const std::string keyHex = toHex(key);
            if (check && !(*check)(device, keyHex)) continue;
            auto seed = seeds.find(device);
            const bool session = sessions.count(device) > 0;
            if (seed == seeds.end() && session) continue;
            DeviceEntry entry;
            entry.their = device;
            entry.my = 1;
            entry.key = keyHex;
            if (seed != seeds.end()) entry.seed = seed->second;
            entry.opener = !session;
            devices.entries.push_back(std::move(entry));
        }
        if (!devices.entries.empty() || devices.multiDevice) return devices;
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;  // the card is then made without devices
    }
}

SqlChatMover::Cards SqlChatMover::vaultCards() {
    Cards out;
    for (const auto& row : conn_->query("SELECT c.vesk_id FROM v.contacts c WHERE c.accepted = 1 OR EXISTS (SELECT 1 "
                                        "FROM v.messages m WHERE m.peer_id = c.vesk_id AND m.group_id IS NULL)")) {
        const std::string id = row.text("vesk_id");
        if (auto card = hiddenCard({id, false})) out[id] = {"peer", *card};
    }
    for (const auto& row : conn_->query("SELECT group_id FROM v.groups")) {
        const std::string id = row.text("group_id");
        if (auto card = hiddenCard({id, true})) out[id] = {"group", *card};
    }
    return out;
}

}  // namespace zenfa::vault
