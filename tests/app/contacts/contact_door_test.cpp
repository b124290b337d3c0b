// The door: envelopes rewritten for the own identity a contact knows, the
// leak check that refuses marks of another identity (also inside Base64 at
// any alignment), and the door map read from the live and vault databases.
#include "contact_fixture.h"

#include "app/contacts/contact_door.h"
#include "app/db/rows/row_sql.h"

namespace zenfa::test {
namespace {

const std::string kMainX = std::string(62, 'a') + "01";
const std::string kDoorX = std::string(62, 'b') + "02";
const std::string kMainOnion = "mainonionaddressxyz234567abcdefghijklmnopqrstuvwxyzab.onion";

IdentityFace mainFace() {
    IdentityFace face;
    face.id = 0;
    face.xPub = kMainX;
    face.boundId = "quiet-river-stone";
    face.edPub = std::string(64, 'e');
    face.onion = kMainOnion;
    face.handle = "bob";
    face.fcKeys = {std::string(64, 'f')};
    return face;
}

IdentityFace doorTwo() {
    IdentityFace face;
    face.id = 2;
    face.xPub = kDoorX;
    face.avatar = 7;
    return face;
}

std::string framed(const Json& envelope) {
    const IdentityFace face = doorTwo(), main = mainFace();
    return doorFrame("vesk/1:" + envelope.dump(), face, {main}, {face.memberId(), main.memberId()},
                     {face.xPub, main.xPub});
}

std::string otherIdentityText(const std::function<void()>& work) {
    try {
        work();
    } catch (const OtherIdentity& e) {
        return e.what();
    }
    return "";
}

TEST(DoorKeys, FormsAndIds) {
    EXPECT_TRUE(keyForms("").empty());
    EXPECT_EQ(keyForms(kMainX).size(), 7u);
    EXPECT_EQ(hexList("0a0b0"), (Bytes{0x0a, 0x0b}));
    EXPECT_EQ(unboundIdOf(asBytes("")).size(), 16u);
    EXPECT_EQ(doorTwo().memberId(), unboundIdOf(hexList("05" + kDoorX)));
    EXPECT_EQ(mainFace().memberId(), "quiet-river-stone");

    struct Case {
        std::string text;
        bool room, shaped;
    } cases[] = {
        {"quiet-river-stone", false, true},  {"0123456789abcdef", false, true},      {"0123456789ABCDEF", false, false},
        {"two-words", false, false},         {"a-b-abcdefghijklmnopq", false, false}, {std::string(64, 'f'), true, true},
        {std::string(65, 'f'), true, false}, {"quiet-river-stone", true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(wireIdShaped(c.text, c.room), c.shaped) << c.text;
}

TEST(DoorKeys, IdentitiesOfRowsAndBundles) {
    const Bytes key(33, 0x05);
    const std::string bundle = toBase64(asBytes(Json{{"identityKey", toBase64(key)}}.dump()));
    EXPECT_EQ(bundleIdentity(bundle), key);
    EXPECT_FALSE(bundleIdentity("not base64!"));
    EXPECT_FALSE(xIdentity(std::string(63, 'a')));
    EXPECT_FALSE(xIdentity(std::string(62, 'a') + "zz"));
    EXPECT_EQ(xIdentity(kMainX)->size(), 33u);
    EXPECT_EQ(keyHexOf(*xIdentity(kMainX)), kMainX);

    EXPECT_FALSE(rowIdentity(std::nullopt));
    EXPECT_EQ(rowIdentity(RowMap{{"xpub", std::string(kMainX)}}), xIdentity(kMainX));
    // A stored text that is no key binds a value no real key equals.
    auto odd = rowIdentity(RowMap{{"xpub", std::string("nonsense")}});
    ASSERT_TRUE(odd);
    EXPECT_EQ(asText(*odd), "x nonsense");
    EXPECT_EQ(rowIdentity(RowMap{{"xpub", std::string()}, {"peer_bundle", bundle}}), key);
}

TEST(DoorFrame, RewritesTheSenderAndLeavesContentAlone) {
    const Json envelope = {{"h", "quiet-river-stone"},
                           {"e", std::string(64, 'e')},
                           {"o", kMainOnion},
                           {"x", kMainX},
                           {"av", 3},
                           {"bg", "blue"},
                           {"m", "my onion is " + kMainOnion},
                           {"to", "quiet-river-stone"}};
    const std::string out = framed(envelope);
    ASSERT_TRUE(out.starts_with("vesk/1:"));
    const Json back = Json::parse(out.substr(7));
    for (const char* gone : {"h", "e", "o", "bg"}) EXPECT_FALSE(back.contains(gone)) << gone;
    EXPECT_EQ(back["x"], kDoorX);
    EXPECT_EQ(back["av"], 7);
    EXPECT_EQ(back["m"], "my onion is " + kMainOnion);
    EXPECT_EQ(back["to"], doorTwo().memberId());
}

TEST(DoorFrame, OwnCardsBecomeTheDoorsCard) {
    const Json envelope = {{"x", kMainX},
                           {"in",
                            {{"h", "quiet-river-stone"},
                             {"x", kMainX},
                             {"o", kMainOnion},
                             {"e", "ee"},
                             {"fc", std::string(64, 'f')},
                             {"n", "Bob"}}}};
    const Json card = Json::parse(framed(envelope).substr(7))["in"];
    EXPECT_EQ(card["h"], doorTwo().memberId());
    EXPECT_EQ(card["x"], kDoorX);
    EXPECT_EQ(card["o"], "");
    EXPECT_EQ(card["e"], "");
    EXPECT_EQ(card["fc"], "");
    EXPECT_EQ(card["n"], "Bob");
}

TEST(DoorFrame, LeakCheckFindsMarksOutsideTheContent) {
    // A reply quote holding the main onion address.
    EXPECT_EQ(otherIdentityText([] {
                  framed({{"x", kMainX}, {"q", {{"t", "at " + kMainOnion}}}});
              }),
              "OtherIdentity: identity 0");
    // An edit's new text is content; the rest of the edit is not.
    EXPECT_EQ(otherIdentityText([] { framed({{"ed", {{"m", kMainOnion}}}}); }), "");
    EXPECT_EQ(otherIdentityText([] { framed({{"ed", {{"n", kMainOnion}}}}); }), "OtherIdentity: identity 0");
    // A handle shorter than 8 characters is never searched.
    EXPECT_EQ(otherIdentityText([] { framed({{"zz", "hi bob"}}); }), "");

    // The main key inside a longer Base64 text, at each byte offset.
    const Bytes key = *fromHex(kMainX);
    for (std::size_t offset : {0u, 1u, 2u, 4u}) {
        Bytes blob(offset, 0x77);
        blob.insert(blob.end(), key.begin(), key.end());
        blob.insert(blob.end(), 5, 0x66);
        for (Base64 variant : {Base64::Standard, Base64::Url}) {
            const std::string text = toBase64(blob, variant);
            EXPECT_EQ(otherIdentityText([&] {
                          framed({{"blob", text}});
                      }),
                      "OtherIdentity: identity 0")
                << "offset " << offset;
        }
    }
}

TEST(DoorFrame, MainDoorOnlyChecks) {
    const IdentityFace main = mainFace(), other = doorTwo();
    const std::string payload = "vesk/1:" + Json{{"h", "quiet-river-stone"}, {"x", kMainX}}.dump();
    EXPECT_EQ(doorFrame(payload, main, {other}, {}, {}), payload);
    // Not JSON: searched as plain text, never parsed.
    EXPECT_EQ(otherIdentityText([&] { doorFrame("vesk/1:not json " + kDoorX, main, {other}, {}, {}); }),
              "OtherIdentity: identity 2");
    EXPECT_THROW(doorFrame("vesk/1:not json", other, {main}, {}, {}), std::exception);
}

class DoorMap : public ::testing::Test {
protected:
    TempFolder liveFolder, vaultFolder;
    std::unique_ptr<VeskDb> live = VeskDb::withKey(VeskContainer::decoyVault, liveFolder.path(), std::string(64, 'b'));
    std::unique_ptr<VeskDb> vault =
        VeskDb::withKey(VeskContainer::decoyVault, vaultFolder.path(), std::string(64, 'c'));
    ContactDoor door;

    DoorMap() {
        door.ports.liveDb = [this] { return live.get(); };
        door.ports.vaultDb = [this] { return vault.get(); };
    }
    ~DoorMap() override {
        live->close();
        vault->close();
    }
    void contact(VeskDb& db, const std::string& id, std::int64_t ident) {
        awaitTask(db.upsertContact(id, "", "", 1));
        RowSql(awaitTask(db.open())).exec("UPDATE contacts SET ident = ? WHERE vesk_id = ?", {ident, id});
    }
};

TEST_F(DoorMap, NoSecondIdentityLeavesThePayloadUntouched) {
    const std::string payload = "vesk/1:{\"h\":\"x\", \"m\":\"spaced\"}";
    auto [n, out] = awaitTask(door.doorFor("nobody-known-here", payload));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out, payload);
}

TEST_F(DoorMap, DatabasesThatDisagreeAreRefused) {
    contact(*live, "ann-bee-cat", 2);
    contact(*vault, "ann-bee-cat", 0);
    EXPECT_EQ(otherIdentityText([&] { awaitTask(door.identForSeal("ann-bee-cat")); }), "OtherIdentity: two identities");

    contact(*live, "dan-eve-fay", 3);
    EXPECT_EQ(awaitTask(door.identForSeal("dan-eve-fay")), 3);
    EXPECT_EQ(door.identOf("dan-eve-fay"), 3);
    RowSql(awaitTask(live->open())).exec("UPDATE contacts SET ident = 0 WHERE vesk_id = 'dan-eve-fay'");
    EXPECT_EQ(awaitTask(door.identForSeal("dan-eve-fay")), 0);
    EXPECT_FALSE(door.identOf("dan-eve-fay"));
}

TEST_F(DoorMap, LoadReadsBothDatabasesAndOpensEachIdentity) {
    contact(*live, "ann-bee-cat", 2);
    contact(*vault, "ann-bee-cat", 4);  // a later database wins
    contact(*live, "dan-eve-fay", 2);
    contact(*live, "gus-hal-ivy", 0);
    std::vector<std::int64_t> opened;
    door.ports.signalOfIdent = [&](std::int64_t n) -> QCoro::Task<SignalSession*> {
        opened.push_back(n);
        if (n == 4) throw std::runtime_error("no row");
        co_return nullptr;
    };
    awaitTask(door.loadIdents());
    EXPECT_EQ(door.idents(), (std::map<std::string, std::int64_t>{{"ann-bee-cat", 4}, {"dan-eve-fay", 2}}));
    EXPECT_EQ(opened, (std::vector<std::int64_t>{2, 4}));
}

}  // namespace
}  // namespace zenfa::test
