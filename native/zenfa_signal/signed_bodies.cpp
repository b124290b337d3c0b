// Readers of the signed byte formats. Every width is checked before a byte is
// used; the signature is checked last, over exactly the bytes before it.
#include "signed_bodies.h"

#include <array>

#include "bundle.h"
#include "crypto.h"
#include "keys.h"

namespace zs {

namespace {

constexpr std::array<std::string_view, 4> kContexts = {"invite", "hello", "heal", "device-list"};

void requireSignature(View key, const char* label, View signed_, View signature) {
  if (!xeddsaVerify(key, contextMessage(label, signed_), signature)) fail(kBadSignature);
}

View identityKeyAt(Cursor& cursor) {
  View key = cursor.take(kPublicKeyBytes);
  bareKey(key, kUnreadable);
  return key;
}

// The prekey bundle block. `bundleIdentity` is the key device 1 runs on; a
// linked device runs on its device key. Writes the 12 block fields.
void readBlock(View block, View bundleIdentity, std::optional<View> ownerKey, Answer& answer) {
  Cursor c(block, kUnreadable);
  std::uint32_t registrationId = c.u32Be();
  std::uint32_t deviceId = c.u8();
  std::uint8_t flags = c.u8();
  if (flags & ~0x03u) fail(kUnreadable);
  if (deviceId < 1 || deviceId > 127) fail(kUnreadable);
  bool hasDeviceKey = flags & 0x01;
  if (hasDeviceKey != (deviceId != 1)) fail(kUnreadable);
  std::optional<View> deviceKey;
  if (hasDeviceKey) deviceKey = identityKeyAt(c);
  Bundle bundle;
  bundle.registrationId = registrationId;
  bundle.deviceId = deviceId;
  bundle.signedPreKeyId = c.u32Be();
  bundle.signedPreKeyPublic = toBytes(c.take(kPublicKeyBytes));
  bundle.signedPreKeySignature = toBytes(c.take(kSignatureBytes));
  bundle.kyberPreKeyId = c.u32Be();
  bundle.kyberPreKeyPublic = toBytes(c.take(kKyberPublicKeyBytes));
  bundle.kyberPreKeySignature = toBytes(c.take(kSignatureBytes));
  if (flags & 0x02) {
    bundle.preKeyId = c.u32Be();
    bundle.preKeyPublic = toBytes(c.take(kPublicKeyBytes));
  }
  if (!c.done()) fail(kUnreadable);
  if (!deviceKey && ownerKey && !same(*ownerKey, bundleIdentity)) fail(kIdentityMismatch);
  bundle.identityKey = toBytes(deviceKey ? *deviceKey : bundleIdentity);
  try {
    checkBundle(bundle);
  } catch (const Failure& failure) {
    fail(failure.status == kBadSignature ? kBadSignature : kUnreadable);
  }

  answer.u32(registrationId).u32(deviceId);
  if (deviceKey) answer.bytes(*deviceKey);
  else answer.empty();
  answer.u32(bundle.signedPreKeyId)
      .bytes(bundle.signedPreKeyPublic)
      .bytes(bundle.signedPreKeySignature)
      .u32(*bundle.kyberPreKeyId)
      .bytes(bundle.kyberPreKeyPublic)
      .bytes(bundle.kyberPreKeySignature)
      .optU32(bundle.preKeyId)
      .bytes(bundle.preKeyPublic);
  Bytes encoded = encodeBundle(bundle);
  answer.bytes(encoded);
}

void emptyBlock(Answer& answer) {
  for (int i = 0; i < 12; ++i) answer.empty();
}

// A signed ZIN4 frame: the body, then 64 signature bytes.
void parseInvite(View frame, Answer& answer) {
  if (frame.size() < 96 + kSignatureBytes) fail(kUnreadable);
  View body = frame.first(frame.size() - kSignatureBytes);
  View signature = frame.last(kSignatureBytes);
  Cursor c(body, kUnreadable);
  if (!same(c.take(4), asView("ZIN4")) || c.u8() != 1) fail(kUnreadable);
  std::uint32_t flags = std::uint32_t(c.u8()) << 8;
  flags |= c.u8();
  if (flags & ~0x0Fu) fail(kUnreadable);
  std::uint32_t issued = c.u32Be();
  std::uint32_t expires = c.u32Be();
  View inviteId = c.take(16);
  View identityKey = identityKeyAt(c);
  View firstContactKey = c.take(32);
  std::optional<View> onionKey, faceKey, faceSignature;
  if (flags & 0x04) onionKey = c.take(32);
  if (flags & 0x08) {
    faceKey = c.take(32);
    faceSignature = c.take(64);
  }
  std::optional<View> block;
  if (flags & 0x02) block = c.rest();
  if (!c.done()) fail(kUnreadable);
  Answer blockFields;
  if (block) readBlock(*block, identityKey, std::nullopt, blockFields);
  else emptyBlock(blockFields);
  requireSignature(identityKey, "invite", body, signature);

  answer.u32(flags).u32(issued).u32(expires).bytes(inviteId).bytes(identityKey).bytes(firstContactKey);
  answer.bytes(onionKey.value_or(View{}));
  answer.bytes(faceKey.value_or(View{}));
  answer.bytes(faceSignature.value_or(View{}));
  answer.empty();  // no device list rides in this invite form
  answer.bytes(signature);
  answer.empty();
  answer.append(blockFields);
}

void parseHello(View frame, Answer& answer) {
  if (frame.size() < 54 + kSignatureBytes) fail(kUnreadable);
  View body = frame.first(frame.size() - kSignatureBytes);
  View signature = frame.last(kSignatureBytes);
  Cursor c(body, kUnreadable);
  if (!same(c.take(4), asView("ZHL1")) || c.u8() != 1) fail(kUnreadable);
  View answers = c.take(16);
  View to = identityKeyAt(c);
  View invite = c.rest();
  // The inner invite must read on its own, and its identity signs the hello.
  Answer inner;
  parseInvite(invite, inner);
  Cursor ic(invite, kUnreadable);
  ic.take(31);
  View sender = ic.take(kPublicKeyBytes);
  requireSignature(sender, "hello", body, signature);
  answer.bytes(answers).bytes(to).bytes(invite);
}

void parseHeal(View frame, Answer& answer) {
  if (frame.size() != 1904) fail(kUnreadable);
  View body = frame.first(1840);
  View signature = frame.last(kSignatureBytes);
  Cursor c(body, kUnreadable);
  if (!same(c.take(4), asView("ZHB1")) || c.u8() != 1) fail(kUnreadable);
  std::uint8_t sinceFlag = c.u8();
  if (sinceFlag > 1) fail(kUnreadable);
  std::uint32_t hour = c.u32Be();
  View nonce = c.take(16);
  View from = identityKeyAt(c);
  View to = identityKeyAt(c);
  std::uint32_t since = c.u32Be();
  if (sinceFlag == 0 && since != 0) fail(kUnreadable);
  Answer blockFields;
  readBlock(c.rest(), from, std::nullopt, blockFields);
  requireSignature(from, "heal", body, signature);
  answer.u32(sinceFlag).u32(hour).bytes(nonce).bytes(from).bytes(to).u32(since).bytes(from).empty();
  answer.append(blockFields);
}

void parseDeviceList(View frame, std::optional<View> key, Answer& answer) {
  if (frame.size() < 110 || (frame.size() - 110) % 39 != 0) fail(kUnreadable);
  View body = frame.first(frame.size() - kSignatureBytes);
  View signature = frame.last(kSignatureBytes);
  Cursor c(body, kUnreadable);
  if (!same(c.take(4), asView("ZDL2"))) fail(kUnreadable);
  View owner = identityKeyAt(c);
  View versionBytes = c.take(8);
  std::uint8_t count = c.u8();
  if (count == 0 || frame.size() != 110 + 39u * count) fail(kUnreadable);
  if (versionBytes[0] & 0x80) fail(kUnreadable);
  if (key && !same(*key, owner)) fail(kIdentityMismatch);
  std::uint64_t version = 0;
  for (std::uint8_t b : versionBytes) version = version << 8 | b;
  struct Entry {
    std::uint32_t device;
    View key;
    std::uint32_t first, last;
  };
  std::vector<Entry> entries;
  std::uint32_t seenDevices[4] = {0, 0, 0, 0};
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t device = c.u8();
    if (device < 1 || device > 127) fail(kUnreadable);
    if (seenDevices[device / 32] & (1u << (device % 32))) fail(kUnreadable);
    seenDevices[device / 32] |= 1u << (device % 32);
    View deviceKey = identityKeyAt(c);
    if (device == 1 && !same(deviceKey, owner)) fail(kUnreadable);
    View extra = c.take(5);
    entries.push_back({device, deviceKey, readU32Be(extra, 0), extra[4]});
  }
  requireSignature(owner, "device-list", body, signature);
  answer.bytes(owner).u64(version).bytes(signature).u32(count);
  for (const Entry& entry : entries) answer.u32(entry.device).bytes(entry.key).u32(entry.first).u32(entry.last);
}

// ZDB1: magic, format 1, then the bundle block. A phone bundle (device 1)
// must belong to the given owner key; a linked device's runs on its own key.
void parseDeviceBundle(View bytes, std::optional<View> key, Answer& answer) {
  Cursor c(bytes, kUnreadable);
  if (!same(c.take(4), asView("ZDB1")) || c.u8() != 1) fail(kUnreadable);
  View block = c.rest();
  if (block.size() < 6) fail(kUnreadable);
  bool device1 = block[4] == 1;
  if (device1 && !key) fail(kIdentityMismatch);
  answer.u32(1);
  readBlock(block, device1 ? *key : View{}, key, answer);
}

}  // namespace

Bytes contextMessage(const std::string& label, View message) {
  bool known = false;
  for (std::string_view context : kContexts) known = known || context == label;
  if (!known) fail(kInvalid);
  constexpr std::string_view prefix = "ZenfaSignal context ";
  Bytes out(prefix.size() + label.size() + 1 + message.size());
  std::memcpy(out.data(), prefix.data(), prefix.size());
  std::memcpy(out.data() + prefix.size(), label.data(), label.size());
  out[prefix.size() + label.size()] = 0;
  if (!message.empty()) std::memcpy(out.data() + prefix.size() + label.size() + 1, message.data(), message.size());
  return out;
}

void parseBody(const std::string& format, View body, std::optional<View> key, Answer& answer) {
  if (format == "invite") parseInvite(body, answer);
  else if (format == "hello") parseHello(body, answer);
  else if (format == "heal") parseHeal(body, answer);
  else if (format == "device-list") parseDeviceList(body, key, answer);
  else if (format == "device-bundle") parseDeviceBundle(body, key, answer);
  else fail(kInvalid);
}

}  // namespace zs
