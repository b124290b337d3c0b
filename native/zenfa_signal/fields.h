// Field lists as they cross the C boundary (a u32 little-endian length before
// each field), and the tagged, versioned form of the library's own records.
#pragma once

#include <optional>
#include <string>

#include "bytes.h"

namespace zs {

// The input fields of one call. Views point into the caller's buffer.
class Fields {
 public:
  static Fields parse(View input);  // kInvalid on bad framing

  std::size_t count() const { return fields_.size(); }
  // Required fields: a missing field is kInvalid.
  View bytes(std::size_t index) const;
  View bytes(std::size_t index, std::size_t exactSize) const;
  std::uint32_t u32(std::size_t index) const;
  std::uint64_t u64(std::size_t index) const;
  std::string text(std::size_t index) const;
  // Optional fields: empty or missing is absent.
  std::optional<View> opt(std::size_t index) const;
  std::optional<std::uint32_t> optU32(std::size_t index) const;

 private:
  std::vector<View> fields_;
};

// Builds an answer; the buffer is wiped when the builder dies.
class Answer {
 public:
  ~Answer() { wipe(out_.data(), out_.size()); }
  Answer& bytes(View value);
  Answer& u32(std::uint32_t value);
  Answer& u64(std::uint64_t value);
  Answer& optU32(std::optional<std::uint32_t> value);
  Answer& empty() { return bytes({}); }
  Answer& append(const Answer& more);
  const Bytes& framed() const { return out_; }

 private:
  Bytes out_;
};

// Tagged records: a format byte, then entries of (tag u8, length u32 LE,
// value). Readers skip tags they do not know, so later versions may add
// entries; a record whose format byte is higher than this build reads is
// refused.
class RecordWriter {
 public:
  explicit RecordWriter(std::uint8_t format) { out_.push_back(format); }
  ~RecordWriter() { wipe(out_.data(), out_.size()); }
  RecordWriter& put(std::uint8_t tag, View value);
  RecordWriter& putU32(std::uint8_t tag, std::uint32_t value);
  RecordWriter& putU64(std::uint8_t tag, std::uint64_t value);
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
};

class RecordReader {
 public:
  // Fails with `onBad` when the framing is broken or the format byte is not
  // between 1 and maxFormat.
  RecordReader(View record, std::uint8_t maxFormat, Status onBad);
  std::uint8_t format() const { return format_; }
  // Steps to the next entry; false at the end.
  bool next();
  std::uint8_t tag() const { return tag_; }
  View value() const { return value_; }
  View value(std::size_t exactSize) const;
  std::uint32_t valueU32() const;
  std::uint64_t valueU64() const;

 private:
  Cursor cursor_;
  Status onBad_;
  std::uint8_t format_ = 0;
  std::uint8_t tag_ = 0;
  View value_;
};

}  // namespace zs
