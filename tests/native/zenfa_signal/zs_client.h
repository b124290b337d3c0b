// Loads libzenfa_signal.so the way the program does (dlopen from the program's
// folder) and calls its operations with framed fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zstest {

using Bytes = std::vector<std::uint8_t>;

struct U64 {
  std::uint64_t value;
};
struct Absent {};
using Field = std::variant<Absent, Bytes, std::uint32_t, U64, std::string>;

struct Reply {
  std::int32_t status = -1;
  std::vector<Bytes> fields;
  const Bytes& at(std::size_t i) const { return fields.at(i); }
  std::uint32_t u32(std::size_t i) const;
  std::uint64_t u64(std::size_t i) const;
};

Bytes frame(const std::vector<Field>& fields);

class Library {
 public:
  static Library& shared();
  Reply call(const std::string& operation, const std::vector<Field>& fields);
  Reply callRaw(const std::string& operation, const Bytes& input);
  void* symbol(const std::string& name) const;

 private:
  Library();
  void* handle_ = nullptr;
};

inline Reply call(const std::string& operation, const std::vector<Field>& fields) {
  return Library::shared().call(operation, fields);
}

Bytes text(std::string_view value);

// One side of a conversation with its identity and prekeys.
struct Party {
  Bytes identity;  // stored key pair
  Bytes publicKey;
  std::uint32_t registrationId = 0;
  std::uint32_t signedId = 0, kyberId = 0, oneTimeId = 0;
  Bytes signedRecord, signedPublic, signedSignature;
  Bytes kyberRecord, kyberPublic, kyberSignature;
  Bytes oneTimeRecord, oneTimePublic;
  Bytes record;  // the session record with the peer

  static Party make(std::uint32_t registrationId, std::uint32_t firstPreKeyId = 1);
  Bytes bundle(bool withOneTime = true) const;
};

// Seals and opens between two parties, keeping each side's record.
Reply seal(Party& from, const Bytes& plaintext);
Reply open(Party& to, std::uint32_t type, const Bytes& ciphertext);

}  // namespace zstest
