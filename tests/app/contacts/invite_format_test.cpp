// Invite bodies, bundle blocks, signed frames and share links: the exact byte
// layout, reading back through the real Signal library, the time window, and
// the strict readers of typed or pasted links.
#include <gtest/gtest.h>
#include <sodium.h>

#include "app/contacts/invite_format.h"
#include "core/util/encoding.h"
#include "signal_ffi/zenfa_signal.h"

namespace zenfa {
namespace {

constexpr std::int64_t kHour = 3'600'000;
constexpr std::uint32_t kNowHour = 490'000;

LsBytes filled(std::size_t n, std::uint8_t b) { return LsBytes(n, b); }

struct Keys {
    ZenfaSignal& lib = ZenfaSignal::shared();
    LsIdentity identity;
    LsPreKey spk, kyber, ec;
    Keys() {
        LsBytes priv(32);
        randombytes_buf(priv.data(), priv.size());
        identity = lib.identityFromPrivate(lsSpan(priv));
        spk = lib.signedPreKey(identity, 7, kNowHour * kHour);
        kyber = lib.kyberPreKey(identity, 9, kNowHour * kHour);
        ec = lib.preKey(11);
    }
    ZinBodyParts parts(std::uint32_t issued = kNowHour, std::uint32_t expires = kNowHour + 720) const {
        ZinBodyParts p;
        p.issuedHour = issued;
        p.expiresHour = expires;
        p.inviteId = filled(16, 0xA1);
        p.identityKey = identity.publicKey;
        p.firstContactKey = filled(32, 0xFC);
        return p;
    }
    LsBytes frame(const ZinBodyParts& p) const {
        return signedFrame(lib, identity, LsSigContext::invite, lsSpan(zin4Body(p)));
    }
};

Keys& keys() {
    static Keys k;
    return k;
}

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

TEST(InviteBody, FlagsAndSizesFollowTheOptionalParts) {
    const Keys& k = keys();
    ZinBodyParts roster = k.parts();
    LsBytes body = zin4Body(roster);
    ASSERT_EQ(body.size(), 96u);
    EXPECT_EQ(asText(std::span(body).first(5)), std::string("ZIN4\x01"));
    EXPECT_EQ(body[5], 0);
    EXPECT_EQ(body[6], 0);
    // issued and expires, big-endian whole hours
    EXPECT_EQ((body[7] << 24) | (body[8] << 16) | (body[9] << 8) | body[10], int(kNowHour));
    EXPECT_EQ((body[11] << 24) | (body[12] << 16) | (body[13] << 8) | body[14], int(kNowHour + 720));
    EXPECT_EQ(body[31], 5);

    ZinBodyParts oneTime = k.parts();
    oneTime.oneTime = true;
    oneTime.onionKey = filled(32, 0x0E);
    body = zin4Body(oneTime);
    EXPECT_EQ(body.size(), 128u);
    EXPECT_EQ(body[6], 0x05);
    EXPECT_EQ(body[96], 0x0E);

    ZinBodyParts all = oneTime;
    all.face = InviteFaceKeys{filled(32, 0xFA), filled(64, 0x5F)};
    LsBytes block = bundleBlock(k.kyber, 4242, k.spk);
    all.block = block;
    body = zin4Body(all);
    EXPECT_EQ(body.size(), 224u + block.size());
    EXPECT_EQ(body[6], 0x0F);
    EXPECT_EQ(body[128], 0xFA);
    EXPECT_EQ(body[160], 0x5F);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), body.begin() + 224));
}

TEST(InviteBody, WrongWidthsNameTheField) {
    struct Case {
        std::function<void(ZinBodyParts&)> spoil;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[](ZinBodyParts& p) { p.inviteId = filled(15, 1); }, "an invite id is 16 bytes"},
        {[](ZinBodyParts& p) { p.identityKey = filled(32, 5); }, "an identity key is 33 bytes"},
        {[](ZinBodyParts& p) { p.firstContactKey = filled(33, 1); }, "a first-contact key is 32 bytes"},
        {[](ZinBodyParts& p) { p.onionKey = filled(31, 1); }, "an onion key is 32 bytes"},
        {[](ZinBodyParts& p) {
             p.face = InviteFaceKeys{filled(33, 1), filled(64, 1)};
         },
         "a face key is 32 bytes"},
        {[](ZinBodyParts& p) {
             p.face = InviteFaceKeys{filled(32, 1), filled(63, 1)};
         },
         "a face signature is 64 bytes"},
    };
    for (const Case& c : cases) {
        ZinBodyParts p = keys().parts();
        c.spoil(p);
        EXPECT_EQ(errorOf([&] { zin4Body(p); }), c.message);
    }
}

TEST(BundleBlock, SizesAndTheDeviceRule) {
    const Keys& k = keys();
    EXPECT_EQ(bundleBlock(k.kyber, 1, k.spk).size(), 1744u);
    EXPECT_EQ(bundleBlock(k.kyber, 1, k.spk, 1, k.ec).size(), 1781u);
    LsBytes linked = bundleBlock(k.kyber, 0x01020304, k.spk, 2, k.ec, k.identity.publicKey);
    ASSERT_EQ(linked.size(), 1781u + 33u);
    EXPECT_EQ(linked[0], 1);
    EXPECT_EQ(linked[3], 4);
    EXPECT_EQ(linked[4], 2);
    EXPECT_EQ(linked[5], 0x03);

    const std::string rule = "device 1 runs on the identity, 2..127 on a key";
    const LsBytes key = k.identity.publicKey;
    struct Case {
        std::uint32_t device;
        std::optional<LsBytes> key;
        std::string message;
    };
    const std::vector<Case> cases = {
        {1, key, rule},   {2, std::nullopt, rule}, {0, std::nullopt, rule},
        {128, key, rule}, {127, key, ""},          {2, filled(32, 5), "a device key is 33 bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { bundleBlock(k.kyber, 1, k.spk, c.device, std::nullopt, c.key); }), c.message)
            << c.device;
    LsPreKey shortSpk = k.spk;
    shortSpk.publicKey.pop_back();
    EXPECT_EQ(errorOf([&] { bundleBlock(k.kyber, 1, shortSpk); }), "a signed prekey is 33 bytes");
    LsPreKey shortKyber = k.kyber;
    shortKyber.publicKey.pop_back();
    EXPECT_EQ(errorOf([&] { bundleBlock(shortKyber, 1, k.spk); }), "a kyber prekey is 1569 bytes");
    LsPreKey shortEc = k.ec;
    shortEc.publicKey.push_back(0);
    EXPECT_EQ(errorOf([&] { bundleBlock(k.kyber, 1, k.spk, 1, shortEc); }), "an ec prekey is 33 bytes");
}

TEST(InviteFrame, ReadsBackEveryField) {
    const Keys& k = keys();
    ZinBodyParts p = k.parts();
    p.oneTime = true;
    p.onionKey = filled(32, 0x0E);
    p.face = InviteFaceKeys{filled(32, 0xFA), filled(64, 0x5F)};
    p.block = bundleBlock(k.kyber, 4242, k.spk, 1, k.ec);
    LsBytes frame = k.frame(p);
    ASSERT_EQ(frame.size(), zin4Body(p).size() + 64);

    LsInvite invite = readInviteAt(k.lib, lsSpan(frame), kNowHour * kHour);
    EXPECT_EQ(invite.flags, 0x0Fu);
    EXPECT_EQ(invite.issuedHour, kNowHour);
    EXPECT_EQ(invite.expiresHour, kNowHour + 720);
    EXPECT_EQ(invite.inviteId, p.inviteId);
    EXPECT_EQ(invite.identityKey, k.identity.publicKey);
    EXPECT_EQ(invite.firstContactKey, p.firstContactKey);
    EXPECT_EQ(invite.onionKey, p.onionKey);
    EXPECT_EQ(invite.faceKey, p.face->key);
    ASSERT_TRUE(invite.block);
    EXPECT_EQ(invite.block->registrationId, 4242u);
    EXPECT_EQ(invite.block->deviceId, 1u);
    EXPECT_FALSE(invite.block->deviceKey);

    LsBytes roster = k.frame(k.parts());
    LsInvite plain = readInviteAt(k.lib, lsSpan(roster), kNowHour * kHour);
    EXPECT_EQ(plain.flags, 0u);
    EXPECT_FALSE(plain.onionKey);
    EXPECT_FALSE(plain.block);
}

TEST(InviteFrame, ForgedOrCutFramesAreDamaged) {
    const Keys& k = keys();
    ZinBodyParts p = k.parts();
    p.onionKey = filled(32, 0x0E);
    p.block = bundleBlock(k.kyber, 4242, k.spk);
    const LsBytes good = k.frame(p);
    Keys other;  // another identity signs the same body
    const LsBytes otherSigned = other.frame(p);

    struct Case {
        std::string name;
        LsBytes frame;
    };
    std::vector<Case> cases;
    auto flipped = [&](std::size_t at) {
        LsBytes f = good;
        f[at] ^= 0x01;
        return f;
    };
    cases.push_back({"expiry moved", flipped(14)});
    cases.push_back({"onion key changed", flipped(100)});
    cases.push_back({"block changed", flipped(200)});
    cases.push_back({"signature changed", flipped(good.size() - 1)});
    cases.push_back({"unknown flag", flipped(5)});
    cases.push_back({"signed by another identity", otherSigned});
    cases.push_back({"cut by one byte", LsBytes(good.begin(), good.end() - 1)});
    cases.push_back({"body without signature", zin4Body(p)});
    cases.push_back({"one byte added", [&] {
                         LsBytes f = good;
                         f.push_back(0);
                         return f;
                     }()});
    cases.push_back({"empty", {}});
    cases.push_back({"hello context", signedFrame(k.lib, k.identity, LsSigContext::hello, lsSpan(zin4Body(p)))});
    for (const Case& c : cases) {
        try {
            readInviteAt(k.lib, lsSpan(c.frame), kNowHour * kHour);
            ADD_FAILURE() << c.name;
        } catch (const InviteRefused& e) {
            EXPECT_EQ(e.fault, InviteFault::damaged) << c.name;
            EXPECT_STREQ(e.what(), "InviteRefused(damaged)");
        }
    }
}

TEST(InviteFrame, TimeWindowHasADayOfGraceOnEitherSide) {
    const Keys& k = keys();
    const std::uint32_t h = kNowHour;
    struct Case {
        std::uint32_t issued, expires;
        std::optional<InviteFault> fault;
    };
    const std::vector<Case> cases = {
        {h + 24, h + 100, std::nullopt},
        {h + 25, h + 100, InviteFault::notYet},
        {h - 100, h - 24, std::nullopt},
        {h - 100, h - 25, InviteFault::expired},
        {h, h, std::nullopt},
        {h + 25, h - 25, InviteFault::notYet},
    };
    for (const Case& c : cases) {
        LsBytes frame = k.frame(k.parts(c.issued, c.expires));
        // the last millisecond of hour h is still hour h
        const std::int64_t now = std::int64_t(h) * kHour + kHour - 1;
        try {
            readInviteAt(k.lib, lsSpan(frame), now);
            EXPECT_FALSE(c.fault) << c.issued << " " << c.expires;
        } catch (const InviteRefused& e) {
            ASSERT_TRUE(c.fault) << c.issued << " " << c.expires;
            EXPECT_EQ(e.fault, *c.fault);
            EXPECT_EQ(std::string(e.what()), "InviteRefused(" + std::string(inviteFaultName(*c.fault)) + ")");
        }
    }
    LsBytes old = k.frame(k.parts(h - 9000, h - 8000));
    EXPECT_THROW(readInviteAt(k.lib, lsSpan(old), h * kHour), InviteRefused);
    LsInvite kept = readInviteAt(k.lib, lsSpan(old), h * kHour, [](const LsInvite& i) { return i.flags == 0; });
    EXPECT_EQ(kept.expiresHour, h - 8000);
    EXPECT_THROW(readInviteAt(k.lib, lsSpan(old), h * kHour, [](const LsInvite&) { return false; }), InviteRefused);
    EXPECT_EQ(unixHours(std::int64_t(h) * kHour + kHour - 1), h);
}

TEST(InviteFrame, FaceTextIsLabelIdentityAndInviteId) {
    const LsBytes id = filled(16, 0x16), key = filled(33, 0x05);
    LsBytes text = faceText(lsSpan(key), lsSpan(id));
    ASSERT_EQ(text.size(), 63u);
    EXPECT_EQ(kFaceLabel.size(), 14u);
    EXPECT_EQ(text[13], ':');
    EXPECT_EQ(text[14], 0x05);
    EXPECT_EQ(text[47], 0x16);
}

TEST(InviteLink, RoundTripsAndRefusesAnyFlaw) {
    const Keys& k = keys();
    for (std::size_t n : {160u, 161u, 162u}) {  // every tail length of unpadded Base64
        LsBytes frame(n);
        randombytes_buf(frame.data(), frame.size());
        const std::string link = inviteLink(lsSpan(frame));
        EXPECT_EQ(link.find('='), link.find("v=4&i=") + 1);
        EXPECT_EQ(link.find_first_of("+/", 14), std::string::npos);
        EXPECT_EQ(inviteOfLink(link), frame);
        EXPECT_TRUE(isV4Link(link));
    }
    const LsBytes frame = k.frame(k.parts());
    const std::string link = inviteLink(lsSpan(frame));
    const std::string i = link.substr(std::string("zenfa://share?v=4&i=").size());
    ASSERT_EQ(i.size() % 4, 2u);  // 160 bytes: two characters in the last group

    struct Case {
        std::string text;
        bool reads;
    };
    const std::vector<Case> cases = {
        {link, true},
        {"  \n" + link + "\r\n\t ", true},
        {"zenfa://share?i=" + i + "&v=4", true},
        {link + "AAA", false},  // 4k + 1 characters
        {link + "==", false},
        {"zenfa://share?v=4&i=" + i.substr(0, 10) + "=" + i.substr(10), false},
        {link + "&x=1", false},
        {"zenfa://share?v=4&v=4&i=" + i, false},
        {"zenfa://share?v=4&i=" + i + "&i=" + i, false},
        {"zenfa://share?v=4&i=" + i.substr(0, 20) + " " + i.substr(20), false},
        {"zenfa://share?v=3&i=" + i, false},
        {"zenfa://share?v=4&i=", false},
        {"zenfa://share?v=4", false},
        {"zenfa://share?v=4&i=" + i + "#x", false},
        {"zenfa://share?v=4&i=" + i.substr(0, 8) + "+" + i.substr(9), false},
        {"zenfa://share?v=4&i=" + i.substr(0, 8) + "%41" + i.substr(9), false},
        {"zenfa://Share?v=4&i=" + i, false},
        {"zenfa://share?v=4&i=" + i + "&", false},
        {"https://share?v=4&i=" + i, false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(inviteOfLink(c.text).has_value(), c.reads) << c.text;

    EXPECT_FALSE(isV4Link("zenfa://share?v=3&i=" + i));
    EXPECT_FALSE(isV4Link("zenfa://room?v=4"));
    EXPECT_TRUE(isV4Link(" zenfa://share?v=4 "));
}

TEST(InviteLink, NonCanonicalBase64IsRefused) {
    // "AB" decodes to one byte 0x00 but leaves padding bits set; "AA" is canonical.
    EXPECT_EQ(inviteOfLink("zenfa://share?v=4&i=AA"), LsBytes{0});
    EXPECT_FALSE(inviteOfLink("zenfa://share?v=4&i=AB"));
    EXPECT_EQ(inviteOfLink("zenfa://share?v=4&i=AAA"), (LsBytes{0, 0}));
    EXPECT_FALSE(inviteOfLink("zenfa://share?v=4&i=AAB"));
    EXPECT_EQ(inviteOfLink("zenfa://share?v=4&i=AAE"), (LsBytes{0, 1}));
    EXPECT_FALSE(inviteOfLink("zenfa://share?v=4&i=AAAAA"));
}

TEST(ShareLink, OlderFormsAreWrittenAndReadStrictly) {
    const std::string id = "amber-bright-cello", onion = "abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrstuvwx";
    const std::string card = "eyJrIjoiK3YvIn0=", fc = std::string(64, 'f');
    EXPECT_EQ(veskUriV2(id, onion, card), "zenfa://share?id=" + id + "&onion=" + onion + "&v=2&bundle=" + card);
    auto v3 = parseVeskUri(veskUriV3(id, onion, card, fc));
    ASSERT_TRUE(v3);
    EXPECT_EQ(v3->id, id);
    EXPECT_EQ(v3->onion, onion);
    EXPECT_EQ(v3->v, "3");
    EXPECT_EQ(v3->bundle, card);  // "=" inside a value stays
    EXPECT_EQ(v3->fc, fc);
    auto v2 = parseVeskUri(veskUriV2(id, onion, card));
    ASSERT_TRUE(v2);
    EXPECT_EQ(v2->v, "2");
    EXPECT_FALSE(v2->fc);
    auto v1 = parseVeskUri("zenfa://share?id=" + id + "&onion=" + onion + "&xpub=" + fc);
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->v, "1");
    EXPECT_EQ(v1->xpub, fc);
    EXPECT_EQ(parseVeskUri(veskUriV3(id, onion, card, fc.substr(1)))->fc, std::nullopt);

    const std::string base = "zenfa://share?id=" + id + "&onion=" + onion;
    const std::vector<std::string> refused = {
        base + "&v=3",                 // no bundle
        base + "&v=2",                 // no bundle
        base,                          // version 1 without xpub
        base + "&v=9&bundle=" + card,  // other versions need xpub
        "zenfa://share?onion=" + onion + "&v=2&bundle=" + card,
        "zenfa://share?id=" + id + "&v=2&bundle=" + card,
        base + "&v=2&bundle=" + card + "&v=3",  // a repeated key
        base + "&v=2&bundle=a b",               // white space inside
        "zenfa://share?id=Amber-bright-cello&onion=" + onion + "&xpub=" + fc,
        "zenfa://share?id=amber--bright--cello&onion=" + onion + "&xpub=" + fc,
        "zenfa://share?id=amber-bright&onion=" + onion + "&xpub=" + fc,
        "zenfa://share?id=amber-bright-cello-dune&onion=" + onion + "&xpub=" + fc,
        "zenfa://share?id=amber-bright-abcdefghijklmnopq&onion=" + onion + "&xpub=" + fc,
        "zenfa://share?id=amber-bright-cello'%3B&onion=" + onion + "&xpub=" + fc,
        "zenfa://share?id=amber-bright-cello#&onion=" + onion + "&xpub=" + fc,
        "zenfa://sharex?id=" + id + "&onion=" + onion + "&xpub=" + fc,
        "",
    };
    for (const std::string& text : refused) EXPECT_FALSE(parseVeskUri(text)) << text;
    EXPECT_TRUE(parseVeskUri("\n " + base + "&xpub=" + fc + " \r\n"));
    EXPECT_TRUE(isThreeWordId("a-b-abcdefghijklmnop"));
    // The engine's ids join their words with one hyphen; no other joint is an id.
    for (const char* notId : {"a--b--c", "a-b_c", "a-b-", "-a-b-c", "a-b-c-"})
        EXPECT_FALSE(isThreeWordId(notId)) << notId;
}

}  // namespace
}  // namespace zenfa
