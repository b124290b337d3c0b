// Signed bodies read by `parse`: invites, hellos, heals, device lists and
// device bundles, built here byte by byte and signed through the library.
#include <gtest/gtest.h>

#include "zs_client.h"

namespace zstest {
namespace {

struct Out {
  Bytes bytes;
  Out& u8(std::uint8_t v) { bytes.push_back(v); return *this; }
  Out& u16(std::uint16_t v) { return u8(std::uint8_t(v >> 8)).u8(std::uint8_t(v)); }
  Out& u32(std::uint32_t v) { return u16(std::uint16_t(v >> 16)).u16(std::uint16_t(v)); }
  Out& raw(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); return *this; }
  Out& ascii(const char* s) { return raw(text(s)); }
};

Bytes signedFrame(const Party& p, const char* context, Bytes body) {
  Reply sig = call("sign", {p.identity, std::string(context), body});
  EXPECT_EQ(sig.status, 0);
  body.insert(body.end(), sig.at(0).begin(), sig.at(0).end());
  return body;
}

// The prekey block; `device` other than 1 runs on `deviceKeyOwner`'s identity.
Bytes block(const Party& p, std::uint8_t device = 1, bool ec = false) {
  Out o;
  o.u32(p.registrationId).u8(device).u8(std::uint8_t((device != 1 ? 1 : 0) | (ec ? 2 : 0)));
  if (device != 1) o.raw(p.publicKey);
  o.u32(p.signedId).raw(p.signedPublic).raw(p.signedSignature);
  o.u32(p.kyberId).raw(p.kyberPublic).raw(p.kyberSignature);
  if (ec) o.u32(p.oneTimeId).raw(p.oneTimePublic);
  return o.bytes;
}

Bytes inviteBody(const Party& p, std::optional<Bytes> withBlock, bool onion = false) {
  Out o;
  std::uint16_t flags = std::uint16_t((withBlock ? 2 : 0) | (onion ? 4 : 0));
  o.ascii("ZIN4").u8(1).u16(flags).u32(480000).u32(480168).raw(Bytes(16, 0xA5)).raw(p.publicKey)
      .raw(Bytes(32, 0x11));
  if (onion) o.raw(Bytes(32, 0x22));
  if (withBlock) o.raw(*withBlock);
  return o.bytes;
}

Reply parse(const char* format, const Bytes& body, std::optional<Bytes> key = std::nullopt) {
  return call("parse", {std::string(format), body, key ? Field(*key) : Field(Absent{})});
}

struct Bodies : ::testing::Test {
  Party me = Party::make(77, 1);
  Party other = Party::make(88, 5);
};

TEST_F(Bodies, InviteWithAndWithoutBlock) {
  Reply plain = parse("invite", signedFrame(me, "invite", inviteBody(me, std::nullopt, true)));
  ASSERT_EQ(plain.status, 0);
  ASSERT_GE(plain.fields.size(), 13u);
  EXPECT_EQ(plain.u32(0), 4u);
  EXPECT_EQ(plain.u32(1), 480000u);
  EXPECT_EQ(plain.u32(2), 480168u);
  EXPECT_EQ(plain.at(3), Bytes(16, 0xA5));
  EXPECT_EQ(plain.at(4), me.publicKey);
  EXPECT_EQ(plain.at(6), Bytes(32, 0x22));
  EXPECT_TRUE(plain.at(7).empty());
  EXPECT_TRUE(plain.at(9).empty());
  EXPECT_TRUE(plain.at(12).empty());

  Reply full = parse("invite", signedFrame(me, "invite", inviteBody(me, block(me, 1, true))));
  ASSERT_EQ(full.status, 0);
  ASSERT_EQ(full.fields.size(), 24u);
  EXPECT_EQ(full.u32(12), me.registrationId);
  EXPECT_EQ(full.u32(13), 1u);
  EXPECT_TRUE(full.at(14).empty());
  // The block's bundle is one the library builds sessions from.
  Reply bundle = call("bundle_parse", {full.at(23)});
  ASSERT_EQ(bundle.status, 0);
  EXPECT_EQ(bundle.at(10), me.publicKey);
  EXPECT_EQ(bundle.u32(2), me.oneTimeId);
  EXPECT_EQ(call("session_from_bundle", {other.identity, 1u, Absent{}, full.at(23), U64{1}, me.publicKey}).status, 0);
}

TEST_F(Bodies, DamagedInvitesAreRefused) {
  Bytes good = signedFrame(me, "invite", inviteBody(me, block(me)));
  Bytes tampered = good;
  tampered[20] ^= 1;
  Bytes wrongContext = signedFrame(me, "hello", inviteBody(me, block(me)));
  Bytes otherSigner = signedFrame(other, "invite", inviteBody(me, std::nullopt));
  Bytes truncated(good.begin(), good.end() - 65);
  Bytes badMagic = good;
  badMagic[3] = '5';
  Party forger = me;
  forger.kyberSignature = other.kyberSignature;
  Bytes forgedBlock = signedFrame(me, "invite", inviteBody(me, block(forger)));
  Bytes unknownFlag = inviteBody(me, std::nullopt);
  unknownFlag[5] = 0x01;
  struct Case {
    const char* name;
    Bytes frame;
    int status;
  };
  for (const Case& c : std::vector<Case>{{"tampered", tampered, 3},
                                         {"context", wrongContext, 3},
                                         {"signer", otherSigner, 3},
                                         {"truncated", truncated, 4},
                                         {"magic", badMagic, 4},
                                         {"forged prekey", forgedBlock, 3},
                                         {"flag", signedFrame(me, "invite", unknownFlag), 4},
                                         {"short", Bytes(40, 0), 4}})
    EXPECT_EQ(parse("invite", c.frame).status, c.status) << c.name;
  EXPECT_EQ(parse("nonsense", good).status, 1);
}

TEST_F(Bodies, HelloIsSignedByTheIdentityOfItsInnerInvite) {
  Bytes invite = signedFrame(other, "invite", inviteBody(other, block(other)));
  Out body;
  body.ascii("ZHL1").u8(1).raw(Bytes(16, 0x3C)).raw(me.publicKey).raw(invite);
  Reply hello = parse("hello", signedFrame(other, "hello", body.bytes));
  ASSERT_EQ(hello.status, 0);
  EXPECT_EQ(hello.at(0), Bytes(16, 0x3C));
  EXPECT_EQ(hello.at(1), me.publicKey);
  EXPECT_EQ(hello.at(2), invite);
  EXPECT_EQ(parse("hello", signedFrame(me, "hello", body.bytes)).status, 3);
  Bytes brokenInner = body.bytes;
  brokenInner[60] ^= 1;
  EXPECT_NE(parse("hello", signedFrame(other, "hello", brokenInner)).status, 0);
}

TEST_F(Bodies, HealCarriesADeviceOneBlock) {
  Out body;
  body.ascii("ZHB1").u8(1).u8(1).u32(490000).raw(Bytes(16, 0x42)).raw(me.publicKey)
      .raw(other.publicKey).u32(489984).raw(block(me));
  ASSERT_EQ(body.bytes.size(), 1840u);
  Bytes frame = signedFrame(me, "heal", body.bytes);
  ASSERT_EQ(frame.size(), 1904u);
  Reply heal = parse("heal", frame);
  ASSERT_EQ(heal.status, 0);
  ASSERT_EQ(heal.fields.size(), 20u);
  EXPECT_EQ(heal.u32(0), 1u);
  EXPECT_EQ(heal.u32(1), 490000u);
  EXPECT_EQ(heal.at(3), me.publicKey);
  EXPECT_EQ(heal.at(4), other.publicKey);
  EXPECT_EQ(heal.u32(5), 489984u);
  EXPECT_EQ(heal.at(6), me.publicKey);
  EXPECT_EQ(heal.u32(8), me.registrationId);
  EXPECT_EQ(call("bundle_parse", {heal.at(19)}).status, 0);

  EXPECT_EQ(parse("heal", Bytes(frame.begin(), frame.end() - 1)).status, 4);
  EXPECT_EQ(parse("heal", signedFrame(other, "heal", body.bytes)).status, 3);
  Bytes badFlag = body.bytes;
  badFlag[5] = 2;
  EXPECT_EQ(parse("heal", signedFrame(me, "heal", badFlag)).status, 4);
}

Bytes deviceList(const Party& owner, std::uint64_t version, const std::vector<std::pair<std::uint8_t, Bytes>>& devices) {
  Out o;
  o.ascii("ZDL2").raw(owner.publicKey).u32(std::uint32_t(version >> 32)).u32(std::uint32_t(version));
  o.u8(std::uint8_t(devices.size()));
  for (const auto& [id, key] : devices) o.u8(id).raw(key).u32(0x01020304).u8(9);
  return signedFrame(owner, "device-list", o.bytes);
}

TEST_F(Bodies, DeviceListAnswersVersionAndEntries) {
  Bytes list = deviceList(me, 0x0102030405ull, {{1, me.publicKey}, {2, other.publicKey}});
  ASSERT_EQ(list.size(), 110u + 2 * 39);
  Reply parsed = parse("device-list", list);
  ASSERT_EQ(parsed.status, 0);
  EXPECT_EQ(parsed.u64(1), 0x0102030405ull);
  EXPECT_EQ(parsed.u32(3), 2u);
  EXPECT_EQ(parsed.u32(4), 1u);
  EXPECT_EQ(parsed.at(5), me.publicKey);
  EXPECT_EQ(parsed.u32(8), 2u);
  EXPECT_EQ(parsed.at(9), other.publicKey);
  EXPECT_EQ(parse("device-list", list, me.publicKey).status, 0);
  EXPECT_EQ(parse("device-list", list, other.publicKey).status, 7);

  EXPECT_EQ(parse("device-list", deviceList(me, 1ull << 63, {{1, me.publicKey}})).status, 4);
  EXPECT_EQ(parse("device-list", deviceList(me, 1, {{1, me.publicKey}, {1, me.publicKey}})).status, 4);
  EXPECT_EQ(parse("device-list", deviceList(me, 1, {{0, me.publicKey}})).status, 4);
  Bytes tampered = list;
  tampered[40] ^= 1;  // the version
  EXPECT_EQ(parse("device-list", tampered).status, 3);
}

TEST_F(Bodies, DeviceBundlesOfThePhoneAndOfALinkedDevice) {
  Bytes phone = Out().ascii("ZDB1").u8(1).raw(block(me)).bytes;
  ASSERT_EQ(phone.size(), 1749u);
  Reply parsed = parse("device-bundle", phone, me.publicKey);
  ASSERT_EQ(parsed.status, 0);
  EXPECT_EQ(parsed.u32(1), me.registrationId);
  EXPECT_EQ(parsed.u32(2), 1u);
  EXPECT_TRUE(parsed.at(3).empty());
  EXPECT_EQ(call("bundle_parse", {parsed.at(12)}).at(10), me.publicKey);
  EXPECT_EQ(parse("device-bundle", phone, other.publicKey).status, 3);

  // A linked device runs on its own key and signs its prekeys with it.
  Bytes linked = Out().ascii("ZDB1").u8(1).raw(block(other, 2)).bytes;
  ASSERT_EQ(linked.size(), 1782u);
  Reply device = parse("device-bundle", linked, me.publicKey);
  ASSERT_EQ(device.status, 0);
  EXPECT_EQ(device.u32(2), 2u);
  EXPECT_EQ(device.at(3), other.publicKey);
  EXPECT_EQ(call("bundle_parse", {device.at(12)}).at(10), other.publicKey);

  Bytes deviceOneWithKey = Out().ascii("ZDB1").u8(1).raw(block(other, 2)).bytes;
  deviceOneWithKey[9] = 1;
  EXPECT_EQ(parse("device-bundle", deviceOneWithKey, me.publicKey).status, 4);
  Bytes badVersion = phone;
  badVersion[4] = 2;
  EXPECT_EQ(parse("device-bundle", badVersion, me.publicKey).status, 4);
  EXPECT_EQ(parse("device-bundle", Bytes(phone.begin(), phone.end() - 1), me.publicKey).status, 4);
}

}  // namespace
}  // namespace zstest
