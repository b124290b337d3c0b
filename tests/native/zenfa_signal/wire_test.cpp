// The byte layout of openers and ordinary messages as the program reads them,
// and the strict reading of openers.
#include <gtest/gtest.h>

#include <map>

#include "zs_client.h"

namespace zstest {
namespace {

struct ProtoField {
  int wireType;
  std::uint64_t number;
  Bytes bytes;
};

// A plain reader of top-level protocol-buffer fields.
std::map<std::uint64_t, ProtoField> fieldsOf(const Bytes& data) {
  std::map<std::uint64_t, ProtoField> out;
  std::size_t at = 0;
  auto varint = [&] {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at >= data.size()) throw std::runtime_error("short");
      std::uint8_t b = data[at++];
      value |= std::uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return value;
    }
    throw std::runtime_error("long");
  };
  while (at < data.size()) {
    std::uint64_t key = varint();
    ProtoField f{int(key & 7), 0, {}};
    if (f.wireType == 0) {
      f.number = varint();
    } else if (f.wireType == 2) {
      std::uint64_t n = varint();
      if (n > data.size() - at) throw std::runtime_error("past end");
      f.bytes.assign(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
      at += n;
    } else {
      throw std::runtime_error("wire type");
    }
    out[key >> 3] = f;
  }
  return out;
}

struct Wire : ::testing::Test {
  Party alice = Party::make(1234, 1);
  Party bob = Party::make(5678, 10);
  Bytes opener;

  void SetUp() override {
    Reply built = call("session_from_bundle", {alice.identity, alice.registrationId, Absent{},
                                               bob.bundle(), U64{1}, Absent{}});
    ASSERT_EQ(built.status, 0);
    alice.record = built.at(0);
    opener = seal(alice, text("first")).at(1);
  }
};

TEST_F(Wire, OpenerAndInnerMessageHaveTheReadLayout) {
  auto fields = fieldsOf(Bytes(opener.begin() + 1, opener.end()));
  EXPECT_EQ(fields.at(1).number, bob.oneTimeId);
  EXPECT_EQ(fields.at(2).bytes.size(), 33u);
  EXPECT_EQ(fields.at(3).bytes, alice.publicKey);
  EXPECT_EQ(fields.at(5).number, alice.registrationId);
  EXPECT_EQ(fields.at(6).number, bob.signedId);
  EXPECT_EQ(fields.at(7).number, bob.kyberId);
  EXPECT_EQ(fields.at(8).bytes.size(), 1568u);

  Reply info = call("prekey_message_info", {opener});
  ASSERT_EQ(info.status, 0);
  EXPECT_EQ(info.u32(0), 4u);
  EXPECT_EQ(info.u32(1), alice.registrationId);
  EXPECT_EQ(info.u32(2), bob.oneTimeId);
  EXPECT_EQ(info.u32(3), bob.signedId);
  EXPECT_EQ(info.u32(4), bob.kyberId);
  EXPECT_EQ(info.at(5), fields.at(2).bytes);
  EXPECT_EQ(info.at(6), alice.publicKey);

  // The inner message: version byte, ratchet key and counter, 8-byte code.
  std::vector<Bytes> inner{fields.at(4).bytes};
  for (int i = 0; i < 2; ++i) {
    Bytes next = seal(alice, text("more")).at(1);
    inner.push_back(fieldsOf(Bytes(next.begin() + 1, next.end())).at(4).bytes);
  }
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const Bytes& m = inner[i];
    ASSERT_GT(m.size(), 9u);
    auto f = fieldsOf(Bytes(m.begin() + 1, m.end() - 8));
    EXPECT_EQ(f.at(1).bytes.size(), 33u);
    EXPECT_EQ(f.at(1).bytes, fieldsOf(Bytes(inner[0].begin() + 1, inner[0].end() - 8)).at(1).bytes);
    EXPECT_EQ(f.at(2).number, i);
  }
}

TEST_F(Wire, StrictOpenerReadingRefusesMalformedForms) {
  Bytes body(opener.begin() + 1, opener.end());
  auto withVersion = [&](Bytes rest) {
    rest.insert(rest.begin(), opener[0]);
    return rest;
  };
  auto appended = [&](Bytes extra) {
    Bytes b = opener;
    b.insert(b.end(), extra.begin(), extra.end());
    return b;
  };
  struct Case {
    const char* name;
    Bytes message;
  };
  std::vector<Case> cases{
      {"field 9", appended({0x48, 0x01})},
      {"repeated field 2", appended({0x12, 0x01, 0x00})},
      {"long varint", appended({0x28, 0x80, 0x00})},  // field 5 again, non-minimal
      {"length past end", appended({0x1A, 0x7F})},
      {"wrong wire type", appended({0x0A, 0x00})},
      {"too large", appended({0x08, 0x80, 0x80, 0x80, 0x80, 0x10})},
      {"only version", Bytes{opener[0]}},
      {"version 3", withVersion({})},
      {"empty", Bytes{}},
  };
  cases[7].message = opener;
  cases[7].message[0] = 0x33;
  for (const Case& c : cases) {
    EXPECT_EQ(call("prekey_message_info", {c.message}).status, 4) << c.name;
    EXPECT_EQ(call("decrypt_prekey", {bob.identity, 1u, Absent{}, c.message, bob.oneTimeRecord,
                                      bob.signedRecord, bob.kyberRecord, Absent{}}).status, 4)
        << c.name;
  }
  // Fields 2, 3 and 4 must all be there.
  Bytes noBase{opener[0], 0x1A, 0x01, 0x05, 0x22, 0x01, 0x00, 0x28, 0x01, 0x30, 0x01};
  EXPECT_EQ(call("prekey_message_info", {noBase}).status, 4);
  // The untouched opener still reads after all of that.
  EXPECT_EQ(open(bob, 3, opener).status, 0);
  (void)body;
}

}  // namespace
}  // namespace zstest
