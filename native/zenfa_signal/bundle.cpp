// Bundle encoding, decoding and checks.
#include "bundle.h"

#include "crypto.h"
#include "fields.h"
#include "keys.h"

namespace zs {

namespace {
enum BundleTag : std::uint8_t {
  kRegistration = 1,
  kDevice = 2,
  kPreKeyId = 3,
  kPreKeyPublic = 4,
  kSignedId = 5,
  kSignedPublic = 6,
  kSignedSignature = 7,
  kKyberId = 8,
  kKyberPublic = 9,
  kKyberSignature = 10,
  kIdentity = 11,
};
}  // namespace

void checkBundle(const Bundle& bundle) {
  if (!bundle.kyberPreKeyId || bundle.kyberPreKeyPublic.empty()) fail(kNoKyber);
  bareKey(bundle.identityKey, kInvalid);
  bareKey(bundle.signedPreKeyPublic, kInvalid);
  if (bundle.preKeyId.has_value() != !bundle.preKeyPublic.empty()) fail(kInvalid);
  if (bundle.preKeyId) bareKey(bundle.preKeyPublic, kInvalid);
  if (bundle.kyberPreKeyPublic.size() != kKyberPublicKeyBytes ||
      bundle.kyberPreKeyPublic[0] != kKyberType)
    fail(kInvalid);
  if (bundle.signedPreKeySignature.size() != kSignatureBytes ||
      bundle.kyberPreKeySignature.size() != kSignatureBytes)
    fail(kBadSignature);
  bool signedOk =
      xeddsaVerify(bundle.identityKey, bundle.signedPreKeyPublic, bundle.signedPreKeySignature);
  bool kyberOk =
      xeddsaVerify(bundle.identityKey, bundle.kyberPreKeyPublic, bundle.kyberPreKeySignature);
  if (!signedOk || !kyberOk) fail(kBadSignature);
}

Bytes encodeBundle(const Bundle& bundle) {
  RecordWriter writer(1);
  writer.putU32(kRegistration, bundle.registrationId).putU32(kDevice, bundle.deviceId);
  if (bundle.preKeyId)
    writer.putU32(kPreKeyId, *bundle.preKeyId).put(kPreKeyPublic, bundle.preKeyPublic);
  writer.putU32(kSignedId, bundle.signedPreKeyId)
      .put(kSignedPublic, bundle.signedPreKeyPublic)
      .put(kSignedSignature, bundle.signedPreKeySignature);
  if (bundle.kyberPreKeyId)
    writer.putU32(kKyberId, *bundle.kyberPreKeyId)
        .put(kKyberPublic, bundle.kyberPreKeyPublic)
        .put(kKyberSignature, bundle.kyberPreKeySignature);
  writer.put(kIdentity, bundle.identityKey);
  return writer.take();
}

Bundle decodeBundle(View bytes) {
  RecordReader reader(bytes, 1, kInvalid);
  Bundle bundle;
  std::uint32_t seen = 0;
  while (reader.next()) {
    std::uint8_t tag = reader.tag();
    if (tag >= 1 && tag <= 11) {
      if (seen & (1u << tag)) fail(kInvalid);
      seen |= 1u << tag;
    }
    switch (tag) {
      case kRegistration: bundle.registrationId = reader.valueU32(); break;
      case kDevice: bundle.deviceId = reader.valueU32(); break;
      case kPreKeyId: bundle.preKeyId = reader.valueU32(); break;
      case kPreKeyPublic: bundle.preKeyPublic = toBytes(reader.value()); break;
      case kSignedId: bundle.signedPreKeyId = reader.valueU32(); break;
      case kSignedPublic: bundle.signedPreKeyPublic = toBytes(reader.value()); break;
      case kSignedSignature: bundle.signedPreKeySignature = toBytes(reader.value()); break;
      case kKyberId: bundle.kyberPreKeyId = reader.valueU32(); break;
      case kKyberPublic: bundle.kyberPreKeyPublic = toBytes(reader.value()); break;
      case kKyberSignature: bundle.kyberPreKeySignature = toBytes(reader.value()); break;
      case kIdentity: bundle.identityKey = toBytes(reader.value()); break;
      default: break;
    }
  }
  const std::uint32_t required = 1u << kRegistration | 1u << kDevice | 1u << kSignedId |
                                 1u << kSignedPublic | 1u << kSignedSignature | 1u << kIdentity;
  if ((seen & required) != required) fail(kInvalid);
  checkBundle(bundle);
  return bundle;
}

}  // namespace zs
