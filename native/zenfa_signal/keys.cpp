// Stored forms of identity key pairs and prekeys, and the ML-KEM adapter.
#include "keys.h"

#include "fields.h"
#include "mlkem/ml_kem.h"

namespace zs {

namespace {
enum IdentityTag : std::uint8_t { kIdPrivate = 1, kIdPublic = 2 };
enum PreKeyTag : std::uint8_t {
  kPkKind = 1,
  kPkId = 2,
  kPkPrivate = 3,
  kPkPublic = 4,
  kPkSignature = 5,
  kPkCreated = 6,
};
}  // namespace

Bytes storeIdentity(const Identity& identity) {
  return RecordWriter(1).put(kIdPrivate, identity.privateKey).put(kIdPublic, identity.publicKey).take();
}

Identity loadIdentity(View stored) {
  if (stored.size() == kKeyBytes) {
    KeyPair pair = keyPairFromPrivate(stored);
    return {std::move(pair.privateKey), std::move(pair.publicKey)};
  }
  RecordReader reader(stored, 1, kInvalid);
  Identity identity;
  while (reader.next()) {
    if (reader.tag() == kIdPrivate) identity.privateKey = Secret(reader.value(kKeyBytes));
    else if (reader.tag() == kIdPublic) identity.publicKey = toBytes(reader.value(kPublicKeyBytes));
  }
  if (identity.privateKey.empty() || identity.publicKey.empty()) fail(kInvalid);
  bareKey(identity.publicKey, kInvalid);
  // Signatures never use the stored public half (XEdDSA derives it from the
  // private key); a damaged copy could only make sessions fail to read.
  return identity;
}

Bytes storePreKey(const PreKey& key) {
  RecordWriter writer(1);
  writer.putU32(kPkKind, std::uint32_t(key.kind))
      .putU32(kPkId, key.id)
      .putU64(kPkCreated, key.createdMs)
      .put(kPkPrivate, key.privateKey)
      .put(kPkPublic, key.publicKey)
      .put(kPkSignature, key.signature);
  return writer.take();
}

PreKey loadPreKey(View record, PreKeyKind kind, Status onBad) {
  RecordReader reader(record, 1, onBad);
  PreKey key;
  bool haveKind = false, haveId = false;
  while (reader.next()) {
    switch (reader.tag()) {
      case kPkKind: key.kind = PreKeyKind(reader.valueU32()); haveKind = true; break;
      case kPkId: key.id = reader.valueU32(); haveId = true; break;
      case kPkCreated: key.createdMs = reader.valueU64(); break;
      case kPkPrivate: key.privateKey = Secret(reader.value()); break;
      case kPkPublic: key.publicKey = toBytes(reader.value()); break;
      case kPkSignature: key.signature = toBytes(reader.value()); break;
      default: break;
    }
  }
  if (!haveKind || !haveId || key.kind != kind) fail(onBad);
  if (kind == PreKeyKind::kyber) {
    if (key.privateKey.size() != mlkem::kSecretKeyBytes ||
        key.publicKey.size() != kKyberPublicKeyBytes || key.publicKey[0] != kKyberType)
      fail(onBad);
  } else {
    if (key.privateKey.size() != kKeyBytes) fail(onBad);
    bareKey(key.publicKey, onBad);
  }
  if (kind != PreKeyKind::oneTime && key.signature.size() != kSignatureBytes) fail(onBad);
  return key;
}

PreKey makeOneTimePreKey(std::uint32_t id) {
  KeyPair pair = generateKeyPair();
  PreKey key;
  key.kind = PreKeyKind::oneTime;
  key.id = id;
  key.privateKey = std::move(pair.privateKey);
  key.publicKey = std::move(pair.publicKey);
  return key;
}

PreKey makeSignedPreKey(const Identity& identity, std::uint32_t id, std::uint64_t nowMs) {
  PreKey key = makeOneTimePreKey(id);
  key.kind = PreKeyKind::signedKey;
  key.createdMs = nowMs;
  key.signature = xeddsaSign(identity.privateKey, key.publicKey);
  return key;
}

PreKey makeKyberPreKey(const Identity& identity, std::uint32_t id, std::uint64_t nowMs) {
  KemPair pair = kemGenerate();
  PreKey key;
  key.kind = PreKeyKind::kyber;
  key.id = id;
  key.createdMs = nowMs;
  key.privateKey = std::move(pair.secretKey);
  key.publicKey = std::move(pair.publicKey);
  key.signature = xeddsaSign(identity.privateKey, key.publicKey);
  return key;
}

KemPair kemGenerate() {
  KemPair pair{Secret(mlkem::kSecretKeyBytes), Bytes(kKyberPublicKeyBytes)};
  pair.publicKey[0] = kKyberType;
  if (mlkem::keyGen(std::span(pair.publicKey).subspan(1), pair.secretKey.span()) !=
      mlkem::Status::Ok)
    fail(kInternal);
  return pair;
}

KemSent kemEncapsulate(View typedPublicKey, Status onBad) {
  if (typedPublicKey.size() != kKyberPublicKeyBytes || typedPublicKey[0] != kKyberType)
    fail(onBad);
  KemSent sent{Bytes(mlkem::kCiphertextBytes), Secret(mlkem::kSharedSecretBytes)};
  mlkem::Status status =
      mlkem::encaps(typedPublicKey.subspan(1), sent.ciphertext, sent.shared.span());
  if (status == mlkem::Status::InvalidPublicKey || status == mlkem::Status::InvalidLength)
    fail(onBad);
  if (status != mlkem::Status::Ok) fail(kInternal);
  return sent;
}

Secret kemDecapsulate(View secretKey, View ciphertext, Status onBad) {
  if (ciphertext.size() != mlkem::kCiphertextBytes) fail(onBad);
  Secret shared(mlkem::kSharedSecretBytes);
  mlkem::Status status = mlkem::decaps(secretKey, ciphertext, shared.span());
  if (status == mlkem::Status::InvalidSecretKey || status == mlkem::Status::InvalidLength)
    fail(onBad);
  if (status != mlkem::Status::Ok) fail(kInternal);
  return shared;
}

}  // namespace zs
