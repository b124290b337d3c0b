// Strict protocol-buffer reading and writing of the two message forms.
#include "wire.h"

namespace zs {

namespace {

void putVarint(Bytes& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(std::uint8_t(value | 0x80));
    value >>= 7;
  }
  out.push_back(std::uint8_t(value));
}

void putVarintField(Bytes& out, std::uint32_t field, std::uint64_t value) {
  putVarint(out, std::uint64_t(field) << 3);
  putVarint(out, value);
}

void putBytesField(Bytes& out, std::uint32_t field, View value) {
  putVarint(out, std::uint64_t(field) << 3 | 2);
  putVarint(out, value.size());
  append(out, value);
}

class ProtoReader {
 public:
  explicit ProtoReader(View view) : view_(view) {}
  bool done() const { return at_ == view_.size(); }

  std::uint64_t varint() {
    std::uint64_t value = 0;
    for (int shift = 0; shift <= 63; shift += 7) {
      if (at_ >= view_.size()) fail(kUnreadable);
      std::uint8_t byte = view_[at_++];
      if (shift == 63 && byte > 1) fail(kUnreadable);
      value |= std::uint64_t(byte & 0x7F) << shift;
      if (!(byte & 0x80)) {
        if (byte == 0 && shift > 0) fail(kUnreadable);  // longer than needed
        return value;
      }
    }
    fail(kUnreadable);
  }
  std::uint32_t u32() {
    std::uint64_t value = varint();
    if (value > 0xFFFFFFFFu) fail(kUnreadable);
    return std::uint32_t(value);
  }
  View bytes() {
    std::uint64_t length = varint();
    if (length > view_.size() - at_) fail(kUnreadable);
    View piece = view_.subspan(at_, std::size_t(length));
    at_ += std::size_t(length);
    return piece;
  }

 private:
  View view_;
  std::size_t at_ = 0;
};

// Reads one field key, refusing repeats, unknown numbers and wrong types.
// `types` gives the expected wire type per field number 1..8 (-1: unknown).
std::uint32_t fieldKey(ProtoReader& reader, std::uint32_t& seen, const int (&types)[9]) {
  std::uint64_t key = reader.varint();
  std::uint64_t number = key >> 3;
  int type = int(key & 7);
  if (number < 1 || number > 8 || types[number] != type) fail(kUnreadable);
  if (seen & (1u << number)) fail(kUnreadable);
  seen |= 1u << number;
  return std::uint32_t(number);
}

}  // namespace

Bytes encodeSignalBody(const SignalMessage& message) {
  Bytes out{kVersionByte};
  putBytesField(out, 1, message.ratchetKey);
  putVarintField(out, 2, message.counter);
  putVarintField(out, 3, message.previousCounter);
  putBytesField(out, 4, message.ciphertext);
  if (!message.pqKey.empty()) {
    putBytesField(out, 5, message.pqKey);
    putVarintField(out, 6, message.pqKeyId);
  }
  if (!message.pqCiphertext.empty()) {
    putBytesField(out, 7, message.pqCiphertext);
    putVarintField(out, 8, message.pqCiphertextKeyId);
  }
  return out;
}

ParsedSignal decodeSignal(View bytes) {
  if (bytes.size() < 1 + kMacBytes + 1) fail(kUnreadable);
  if (bytes[0] != kVersionByte) fail(kUnreadable);
  ParsedSignal parsed;
  parsed.body = bytes.first(bytes.size() - kMacBytes);
  parsed.mac = bytes.last(kMacBytes);
  static const int types[9] = {-1, 2, 0, 0, 2, 2, 0, 2, 0};
  ProtoReader reader(parsed.body.subspan(1));
  std::uint32_t seen = 0;
  SignalMessage& m = parsed.message;
  while (!reader.done()) {
    switch (fieldKey(reader, seen, types)) {
      case 1: m.ratchetKey = toBytes(reader.bytes()); break;
      case 2: m.counter = reader.u32(); break;
      case 3: m.previousCounter = reader.u32(); break;
      case 4: m.ciphertext = toBytes(reader.bytes()); break;
      case 5: m.pqKey = toBytes(reader.bytes()); break;
      case 6: m.pqKeyId = reader.u32(); break;
      case 7: m.pqCiphertext = toBytes(reader.bytes()); break;
      case 8: m.pqCiphertextKeyId = reader.u32(); break;
    }
  }
  const std::uint32_t required = 1u << 1 | 1u << 2 | 1u << 3 | 1u << 4;
  if ((seen & required) != required) fail(kUnreadable);
  // A key or ciphertext always travels with its number, and never empty.
  if (bool(seen & 1u << 5) != bool(seen & 1u << 6) || bool(seen & 1u << 7) != bool(seen & 1u << 8))
    fail(kUnreadable);
  if ((seen & 1u << 5 && m.pqKey.empty()) || (seen & 1u << 7 && m.pqCiphertext.empty()))
    fail(kUnreadable);
  return parsed;
}

Bytes encodePreKey(const PreKeyMessage& message) {
  Bytes out{kVersionByte};
  if (message.preKeyId) putVarintField(out, 1, *message.preKeyId);
  putBytesField(out, 2, message.baseKey);
  putBytesField(out, 3, message.identityKey);
  putBytesField(out, 4, message.message);
  putVarintField(out, 5, message.registrationId);
  putVarintField(out, 6, message.signedPreKeyId);
  if (message.kyberPreKeyId) {
    putVarintField(out, 7, *message.kyberPreKeyId);
    putBytesField(out, 8, message.kyberCiphertext);
  }
  return out;
}

PreKeyMessage decodePreKey(View bytes) {
  if (bytes.size() < 2) fail(kUnreadable);
  PreKeyMessage m;
  m.version = bytes[0] >> 4;
  if (bytes[0] != kVersionByte) fail(kUnreadable);
  static const int types[9] = {-1, 0, 2, 2, 2, 0, 0, 0, 2};
  ProtoReader reader(bytes.subspan(1));
  std::uint32_t seen = 0;
  while (!reader.done()) {
    switch (fieldKey(reader, seen, types)) {
      case 1: m.preKeyId = reader.u32(); break;
      case 2: m.baseKey = toBytes(reader.bytes()); break;
      case 3: m.identityKey = toBytes(reader.bytes()); break;
      case 4: m.message = toBytes(reader.bytes()); break;
      case 5: m.registrationId = reader.u32(); break;
      case 6: m.signedPreKeyId = reader.u32(); break;
      case 7: m.kyberPreKeyId = reader.u32(); break;
      case 8: m.kyberCiphertext = toBytes(reader.bytes()); break;
    }
  }
  const std::uint32_t required = 1u << 2 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 6;
  if ((seen & required) != required) fail(kUnreadable);
  if (bool(seen & 1u << 7) != bool(seen & 1u << 8)) fail(kUnreadable);
  return m;
}

}  // namespace zs
