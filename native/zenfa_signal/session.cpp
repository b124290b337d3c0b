// Stored form of session records. Every state is its own tagged record
// inside the session record, so later versions can add entries.
#include "session.h"

#include "fields.h"

namespace zs {

namespace {

enum RecordTag : std::uint8_t { kCurrent = 1, kPrevious = 2 };
enum StateTag : std::uint8_t {
  kVersion = 1,
  kCreated = 2,
  kLocalIdentity = 3,
  kRemoteIdentity = 4,
  kLocalRegistration = 5,
  kRemoteRegistration = 6,
  kBaseKey = 7,
  kRootKey = 8,
  kSendPrivate = 9,
  kSendPublic = 10,
  kSendChainKey = 11,
  kSendIndex = 12,
  kPreviousCounter = 13,
  kReceiving = 14,
  kSkipped = 15,
  kPending = 16,
  kPqRuns = 17,
  kPq = 18,
};
enum ChainTag : std::uint8_t { kChainKey = 1, kChainRatchet = 2, kChainIndex = 3 };
enum SkippedTag : std::uint8_t { kSkRatchet = 1, kSkCounter = 2, kSkKey = 3 };
enum PendingTag : std::uint8_t { kPdPreKey = 1, kPdSigned = 2, kPdKyber = 3, kPdCiphertext = 4 };
enum PqTag : std::uint8_t {
  kPqSteps = 1,
  kPqChains = 2,
  kPqNextOwn = 3,
  kPqOwnId = 4,
  kPqOwnSecret = 5,
  kPqOwnPublic = 6,
  kPqPeerId = 7,
  kPqPeerPublic = 8,
  kPqAnswered = 9,
  kPqSendCt = 10,
  kPqSendCtId = 11,
};

Bytes encodeState(const State& s) {
  RecordWriter w(1);
  w.putU32(kVersion, s.version)
      .putU64(kCreated, s.createdMs)
      .put(kLocalIdentity, s.localIdentity)
      .put(kRemoteIdentity, s.remoteIdentity)
      .putU32(kLocalRegistration, s.localRegistration)
      .putU32(kRemoteRegistration, s.remoteRegistration)
      .put(kBaseKey, s.baseKey)
      .put(kRootKey, s.rootKey)
      .put(kSendPrivate, s.sendPrivate)
      .put(kSendPublic, s.sendPublic)
      .put(kSendChainKey, s.sendChainKey)
      .putU32(kSendIndex, s.sendIndex)
      .putU32(kPreviousCounter, s.previousCounter)
      .putU32(kPqRuns, s.pqRuns ? 1 : 0);
  for (const Chain& chain : s.receiving) {
    RecordWriter c(1);
    c.put(kChainRatchet, chain.ratchetKey).put(kChainKey, chain.chainKey).putU32(kChainIndex, chain.index);
    Bytes bytes = c.take();
    w.put(kReceiving, bytes);
    wipe(bytes.data(), bytes.size());
  }
  for (const SkippedKey& key : s.skipped) {
    RecordWriter k(1);
    k.put(kSkRatchet, key.ratchetKey).putU32(kSkCounter, key.counter).put(kSkKey, key.messageKey);
    Bytes bytes = k.take();
    w.put(kSkipped, bytes);
    wipe(bytes.data(), bytes.size());
  }
  if (s.pending) {
    RecordWriter p(1);
    if (s.pending->preKeyId) p.putU32(kPdPreKey, *s.pending->preKeyId);
    p.putU32(kPdSigned, s.pending->signedPreKeyId)
        .putU32(kPdKyber, s.pending->kyberPreKeyId)
        .put(kPdCiphertext, s.pending->kyberCiphertext);
    w.put(kPending, p.take());
  }
  {
    const PqRatchet& q = s.pq;
    RecordWriter p(1);
    p.putU32(kPqSteps, q.steps)
        .putU32(kPqChains, q.chainsSinceOwn)
        .putU32(kPqNextOwn, q.nextOwnKeyId)
        .putU32(kPqOwnId, q.ownKeyId)
        .put(kPqOwnSecret, q.ownSecret)
        .put(kPqOwnPublic, q.ownPublic)
        .putU32(kPqPeerId, q.peerKeyId)
        .put(kPqPeerPublic, q.peerPublic)
        .putU32(kPqAnswered, q.answeredPeerKeyId)
        .put(kPqSendCt, q.sendCiphertext)
        .putU32(kPqSendCtId, q.sendCiphertextKeyId);
    Bytes bytes = p.take();
    w.put(kPq, bytes);
    wipe(bytes.data(), bytes.size());
  }
  return w.take();
}

Chain decodeChain(View bytes) {
  RecordReader r(bytes, 1, kUnreadable);
  Chain chain;
  while (r.next()) {
    if (r.tag() == kChainRatchet) chain.ratchetKey = toBytes(r.value());
    else if (r.tag() == kChainKey) chain.chainKey = Secret(r.value(32));
    else if (r.tag() == kChainIndex) chain.index = r.valueU32();
  }
  if (chain.ratchetKey.empty() || chain.chainKey.empty()) fail(kUnreadable);
  return chain;
}

SkippedKey decodeSkipped(View bytes) {
  RecordReader r(bytes, 1, kUnreadable);
  SkippedKey key;
  while (r.next()) {
    if (r.tag() == kSkRatchet) key.ratchetKey = toBytes(r.value());
    else if (r.tag() == kSkCounter) key.counter = r.valueU32();
    else if (r.tag() == kSkKey) key.messageKey = Secret(r.value(32));
  }
  if (key.ratchetKey.empty() || key.messageKey.empty()) fail(kUnreadable);
  return key;
}

PendingPreKey decodePending(View bytes) {
  RecordReader r(bytes, 1, kUnreadable);
  PendingPreKey p;
  while (r.next()) {
    switch (r.tag()) {
      case kPdPreKey: p.preKeyId = r.valueU32(); break;
      case kPdSigned: p.signedPreKeyId = r.valueU32(); break;
      case kPdKyber: p.kyberPreKeyId = r.valueU32(); break;
      case kPdCiphertext: p.kyberCiphertext = toBytes(r.value()); break;
      default: break;
    }
  }
  return p;
}

PqRatchet decodePq(View bytes) {
  RecordReader r(bytes, 1, kUnreadable);
  PqRatchet q;
  while (r.next()) {
    switch (r.tag()) {
      case kPqSteps: q.steps = r.valueU32(); break;
      case kPqChains: q.chainsSinceOwn = r.valueU32(); break;
      case kPqNextOwn: q.nextOwnKeyId = r.valueU32(); break;
      case kPqOwnId: q.ownKeyId = r.valueU32(); break;
      case kPqOwnSecret: q.ownSecret = Secret(r.value()); break;
      case kPqOwnPublic: q.ownPublic = toBytes(r.value()); break;
      case kPqPeerId: q.peerKeyId = r.valueU32(); break;
      case kPqPeerPublic: q.peerPublic = toBytes(r.value()); break;
      case kPqAnswered: q.answeredPeerKeyId = r.valueU32(); break;
      case kPqSendCt: q.sendCiphertext = toBytes(r.value()); break;
      case kPqSendCtId: q.sendCiphertextKeyId = r.valueU32(); break;
      default: break;
    }
  }
  return q;
}

State decodeState(View bytes) {
  RecordReader r(bytes, 1, kUnreadable);
  State s;
  while (r.next()) {
    switch (r.tag()) {
      case kVersion: s.version = r.valueU32(); break;
      case kCreated: s.createdMs = r.valueU64(); break;
      case kLocalIdentity: s.localIdentity = toBytes(r.value(33)); break;
      case kRemoteIdentity: s.remoteIdentity = toBytes(r.value(33)); break;
      case kLocalRegistration: s.localRegistration = r.valueU32(); break;
      case kRemoteRegistration: s.remoteRegistration = r.valueU32(); break;
      case kBaseKey: s.baseKey = toBytes(r.value(33)); break;
      case kRootKey: s.rootKey = Secret(r.value(32)); break;
      case kSendPrivate: s.sendPrivate = Secret(r.value(32)); break;
      case kSendPublic: s.sendPublic = toBytes(r.value(33)); break;
      case kSendChainKey: s.sendChainKey = Secret(r.value()); break;
      case kSendIndex: s.sendIndex = r.valueU32(); break;
      case kPreviousCounter: s.previousCounter = r.valueU32(); break;
      case kReceiving:
        if (s.receiving.size() >= kMaxReceivingChains) fail(kUnreadable);
        s.receiving.push_back(decodeChain(r.value()));
        break;
      case kSkipped:
        if (s.skipped.size() >= kMaxSkippedKeys) fail(kUnreadable);
        s.skipped.push_back(decodeSkipped(r.value()));
        break;
      case kPending: s.pending = decodePending(r.value()); break;
      case kPqRuns: s.pqRuns = r.valueU32() != 0; break;
      case kPq: s.pq = decodePq(r.value()); break;
      default: break;
    }
  }
  if (s.localIdentity.empty() || s.remoteIdentity.empty() || s.baseKey.empty() ||
      s.rootKey.empty() || s.sendPrivate.empty() || s.sendPublic.empty() ||
      (!s.sendChainKey.empty() && s.sendChainKey.size() != 32))
    fail(kUnreadable);
  return s;
}

bool sameState(const State& a, std::uint32_t version, View baseKey) {
  return a.version == version && same(a.baseKey, baseKey);
}

}  // namespace

void Record::promote(State state) {
  std::vector<State> kept;
  if (current) kept.push_back(std::move(*current));
  for (State& old : previous) kept.push_back(std::move(old));
  previous.clear();
  for (State& old : kept) {
    if (sameState(old, state.version, state.baseKey)) continue;
    if (previous.size() >= kMaxPreviousStates) break;
    previous.push_back(std::move(old));
  }
  current = std::move(state);
}

bool Record::holds(std::uint32_t version, View baseKey) const {
  if (current && sameState(*current, version, baseKey)) return true;
  for (const State& state : previous)
    if (sameState(state, version, baseKey)) return true;
  return false;
}

Bytes encodeRecord(const Record& record) {
  RecordWriter w(1);
  if (record.current) {
    Bytes bytes = encodeState(*record.current);
    w.put(kCurrent, bytes);
    wipe(bytes.data(), bytes.size());
  }
  for (const State& state : record.previous) {
    Bytes bytes = encodeState(state);
    w.put(kPrevious, bytes);
    wipe(bytes.data(), bytes.size());
  }
  return w.take();
}

Record decodeRecord(View bytes) {
  RecordReader r(bytes, 1, kUnreadable);
  Record record;
  while (r.next()) {
    if (r.tag() == kCurrent) {
      if (record.current) fail(kUnreadable);
      record.current = decodeState(r.value());
    } else if (r.tag() == kPrevious) {
      if (record.previous.size() >= kMaxPreviousStates) fail(kUnreadable);
      record.previous.push_back(decodeState(r.value()));
    }
  }
  return record;
}

}  // namespace zs
