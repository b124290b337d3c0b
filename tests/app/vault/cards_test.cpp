// Hidden-chat cards built from real vault rows through the mover's connection.
#include "vault_fixture.h"

namespace zenfa::test {
namespace {

using vault::ChatRef;

const std::string kIkey = "05" + std::string(64, 'a');

Bytes deviceList(const std::vector<std::pair<int, std::uint8_t>>& devices, const char* magic = "ZDL2") {
    Bytes wire(39 * devices.size() + 110, 0);
    std::copy(magic, magic + 4, wire.begin());
    wire[45] = static_cast<std::uint8_t>(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        wire[46 + 39 * i] = static_cast<std::uint8_t>(devices[i].first);
        std::fill(wire.begin() + 47 + 39 * i, wire.begin() + 80 + 39 * i, devices[i].second);
    }
    return wire;
}

class CardsTest : public VaultWorld {
protected:
    CardsTest() : mover(*live, vaultDb.get()) { awaitTask(mover.attach()); }
    ~CardsTest() override { mover.detach(); }
    Json card(const ChatRef& chat) { return parseJson(mover.hiddenCard(chat).value()).value(); }
    void contact(const std::string& id, const std::string& extra = "", const std::string& values = "") {
        vaultConn().execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted" + extra +
                                ") VALUES (?, 'on', 'xp', 1, 1, 1" + values + ")",
                            {id});
    }
    vault::SqlChatMover mover;
};

TEST_F(CardsTest, APeerCardCarriesItsDevicesAsTheVaultKnowsThem) {
    contact("carol", ", ikey, caps, verified_key, shots_on, shots_at", ", '" + kIkey + "', 'dv', 'ABCD', 1, 1700000000000");
    auto& v = vaultConn();
    v.execute("INSERT INTO dev_lists (ident, owner, version, wire) VALUES (0, ?, 1, ?)",
              {kIkey, deviceList({{1, 0x11}, {2, 0x22}, {3, 0x33}, {4, 0x44}})});
    v.execute("INSERT INTO pairs (ident, peer, their_device, my_device, conv, seed) VALUES (0, ?, 2, 1, 4, ?)",
              {kIkey, Bytes(32, 0x5e)});
    v.execute("INSERT INTO sessions (ident, address, device_id, record) VALUES (0, 'carol', 2, x'00'), "
              "(0, 'carol', 3, x'00')");
    const Json c = card({"carol", false});
    EXPECT_EQ(c["vk"], "abcd");
    EXPECT_EQ(c["ss"]["o"], 1);
    const auto devices = vault::HiddenDevices::fromJson(c["dv"]);
    ASSERT_TRUE(devices);
    EXPECT_TRUE(devices->multiDevice);
    ASSERT_EQ(devices->entries.size(), 2u);  // device 1 never; 3 has a session and no seed
    EXPECT_EQ(devices->entries[0].their, 2);
    EXPECT_EQ(devices->entries[0].seed, toHex(Bytes(32, 0x5e)));
    EXPECT_FALSE(devices->entries[0].opener);
    EXPECT_EQ(devices->entries[1].their, 4);
    EXPECT_EQ(devices->entries[1].key, toHex(Bytes(33, 0x44)));
    EXPECT_FALSE(devices->entries[1].seed);
    EXPECT_TRUE(devices->entries[1].opener);

    // A blocked peer's card has no devices; its open block span gives the start.
    v.execute("UPDATE contacts SET blocked = 1 WHERE vesk_id = 'carol'");
    v.execute("INSERT INTO block_spans (peer_id, from_at, to_at, listen_from) VALUES ('carol', 10, NULL, NULL), "
              "('carol', 5, 8, NULL)");
    const Json blocked = card({"carol", false});
    EXPECT_FALSE(blocked.contains("dv"));
    EXPECT_EQ(blocked["bs"], 86'400'000);
    EXPECT_FALSE(mover.hiddenCard({"nobody", false}));
}

TEST_F(CardsTest, DevicesNeedACapabilityOrAWellFormedList) {
    contact("dan", ", ikey, caps", ", '" + kIkey + "', 'dv'");
    const std::string eveKey = "05" + std::string(64, 'b');
    contact("eve", ", ikey", ", '" + eveKey + "'");
    EXPECT_TRUE(vault::HiddenDevices::fromJson(card({"dan", false})["dv"]));  // capable, no list: no entries
    EXPECT_FALSE(card({"eve", false}).contains("dv"));
    for (const Bytes& wire : {deviceList({{2, 1}}, "ZDL1"), deviceList({}), Bytes(deviceList({{2, 1}}).size() + 1, 0)})
        EXPECT_TRUE(vault::listEntries(wire).empty());
    EXPECT_EQ(vault::listEntries(deviceList({{2, 7}})).size(), 1u);
    vault::pinnedBy() = [](const std::string&) -> std::optional<vault::PinCheck> {
        return [](int device, const std::string&) { return device != 2; };
    };
    vaultConn().execute("INSERT INTO dev_lists (ident, owner, version, wire) VALUES (0, ?, 1, ?)",
                        {eveKey, deviceList({{2, 1}, {3, 2}})});
    const auto devices = vault::HiddenDevices::fromJson(card({"eve", false})["dv"]);
    vault::pinnedBy() = nullptr;
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->entries.size(), 1u);
    EXPECT_EQ(devices->entries[0].their, 3);
}

TEST_F(CardsTest, AGroupCardListsOnlyMembersTheEverydaySideDoesNotKnow) {
    contact("stranger");
    contact("known");
    liveConn().execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen) VALUES ('known', '', '', 1, 1)");
    auto& v = vaultConn();
    v.exec("INSERT INTO groups (group_id, name, created_at) VALUES ('g', 'n', 1), ('ended', 'n', 1);"
           "UPDATE groups SET ended_at = 5 WHERE group_id = 'ended';"
           "INSERT INTO group_members (group_id, vesk_id, joined_at) VALUES ('g', 'stranger', 1), ('g', 'known', 1),"
           "('ended', 'stranger', 1);");
    const Json members = card({"g", true})["m"];
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]["h"], "stranger");
    EXPECT_TRUE(card({"ended", true})["m"].empty());

    const auto cards = mover.vaultCards();
    EXPECT_EQ(cards.size(), 4u);  // two contacts, two groups
    EXPECT_EQ(cards.at("g").first, "group");
    EXPECT_EQ(cards.at("known").first, "peer");
}

}  // namespace
}  // namespace zenfa::test
