// Framing of call fields and of the library's tagged records.
#include "fields.h"

namespace zs {

Fields Fields::parse(View input) {
  Fields fields;
  Cursor cursor(input, kInvalid);
  while (!cursor.done()) {
    std::uint32_t length = cursor.u32Le();
    fields.fields_.push_back(cursor.take(length));
  }
  return fields;
}

View Fields::bytes(std::size_t index) const {
  if (index >= fields_.size()) fail(kInvalid);
  return fields_[index];
}

View Fields::bytes(std::size_t index, std::size_t exactSize) const {
  View value = bytes(index);
  if (value.size() != exactSize) fail(kInvalid);
  return value;
}

std::uint32_t Fields::u32(std::size_t index) const {
  Cursor cursor(bytes(index, 4), kInvalid);
  return cursor.u32Le();
}

std::uint64_t Fields::u64(std::size_t index) const {
  Cursor cursor(bytes(index, 8), kInvalid);
  return cursor.u64Le();
}

std::string Fields::text(std::size_t index) const {
  View value = bytes(index);
  return std::string(value.begin(), value.end());
}

std::optional<View> Fields::opt(std::size_t index) const {
  if (index >= fields_.size() || fields_[index].empty()) return std::nullopt;
  return fields_[index];
}

std::optional<std::uint32_t> Fields::optU32(std::size_t index) const {
  if (!opt(index)) return std::nullopt;
  return u32(index);
}

Answer& Answer::bytes(View value) {
  putU32Le(out_, std::uint32_t(value.size()));
  zs::append(out_, value);
  return *this;
}

Answer& Answer::u32(std::uint32_t value) {
  putU32Le(out_, 4);
  putU32Le(out_, value);
  return *this;
}

Answer& Answer::u64(std::uint64_t value) {
  putU32Le(out_, 8);
  putU64Le(out_, value);
  return *this;
}

Answer& Answer::append(const Answer& more) {
  zs::append(out_, more.framed());
  return *this;
}

Answer& Answer::optU32(std::optional<std::uint32_t> value) {
  return value ? u32(*value) : empty();
}

RecordWriter& RecordWriter::put(std::uint8_t tag, View value) {
  out_.push_back(tag);
  putU32Le(out_, std::uint32_t(value.size()));
  zs::append(out_, value);
  return *this;
}

RecordWriter& RecordWriter::putU32(std::uint8_t tag, std::uint32_t value) {
  Bytes raw;
  putU32Le(raw, value);
  return put(tag, raw);
}

RecordWriter& RecordWriter::putU64(std::uint8_t tag, std::uint64_t value) {
  Bytes raw;
  putU64Le(raw, value);
  return put(tag, raw);
}

RecordReader::RecordReader(View record, std::uint8_t maxFormat, Status onBad)
    : cursor_(record, onBad), onBad_(onBad) {
  format_ = cursor_.u8();
  if (format_ == 0 || format_ > maxFormat) fail(onBad_);
}

bool RecordReader::next() {
  if (cursor_.done()) return false;
  tag_ = cursor_.u8();
  std::uint32_t length = cursor_.u32Le();
  value_ = cursor_.take(length);
  return true;
}

View RecordReader::value(std::size_t exactSize) const {
  if (value_.size() != exactSize) fail(onBad_);
  return value_;
}

std::uint32_t RecordReader::valueU32() const {
  Cursor cursor(value(4), onBad_);
  return cursor.u32Le();
}

std::uint64_t RecordReader::valueU64() const {
  Cursor cursor(value(8), onBad_);
  return cursor.u64Le();
}

}  // namespace zs
