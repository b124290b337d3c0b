// Exports: the engine's in-memory folder. Files the program hands over here
// live only in this process's memory, never on disk, until they are dropped.
// The folder is bounded (names, file size, file count and total size), safe
// to call from any thread, and every byte it held is zero-filled when a file
// is replaced or dropped and when a buffer it gave out comes back.
#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "export.h"
#include "result_text.h"
#include "secret_bytes.h"
#include "utf8.h"

using namespace vesk;

namespace {

constexpr std::size_t kNameMax = 255;
constexpr std::int64_t kFileMax = 16 * 1024 * 1024;
constexpr std::size_t kFilesMax = 4096;
constexpr std::int64_t kTotalMax = 64 * 1024 * 1024;

struct MemoryFolder {
  std::mutex mu;
  bool on = false;
  std::map<std::string, SecretBytes, std::less<>> files;
  std::int64_t total = 0;
};

MemoryFolder& folder() {
  static MemoryFolder* instance = new MemoryFolder();  // outlives every caller
  return *instance;
}

// A name is one line of text: valid UTF-8, no control characters, no "/".
bool goodName(const char* name) {
  if (name == nullptr) return false;
  std::string_view text(name, ::strnlen(name, kNameMax + 1));
  if (text.empty() || text.size() > kNameMax || !validUtf8(text)) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  return true;
}

}  // namespace

VESK_EXPORT void VeskFolderMemory(std::int32_t on) {
  vesk::guardedVoid([&] {
    auto& f = folder();
    std::lock_guard lock(f.mu);
    f.on = on != 0;
  });
}

// 1 when stored; 0 when the folder is off, the name is not a good one, or
// the file would pass a bound (the file already there stays as it was).
VESK_EXPORT std::int32_t VeskFolderPut(const char* name, const std::uint8_t* bytes, std::int64_t length) {
  return vesk::guardedValue<std::int32_t>(0, [&]() -> std::int32_t {
    if (!goodName(name) || length < 0 || length > kFileMax || (length > 0 && bytes == nullptr)) return 0;
    auto& f = folder();
    std::lock_guard lock(f.mu);
    if (!f.on) return 0;
    auto it = f.files.find(std::string_view(name));
    const std::int64_t before = it == f.files.end() ? 0 : static_cast<std::int64_t>(it->second.size());
    if (it == f.files.end() && f.files.size() >= kFilesMax) return 0;
    if (f.total - before + length > kTotalMax) return 0;
    SecretBytes copy(bytes, static_cast<std::size_t>(length));
    if (it == f.files.end()) {
      f.files.emplace(std::string(name), std::move(copy));
    } else {
      it->second = std::move(copy);  // the old bytes are zero-filled
    }
    f.total += length - before;
    return 1;
  });
}

// 1 with a copy of the file in *bytes (at least one byte allocated) and its
// length in *length; the copy goes back through VeskFreeBytes. 0 otherwise,
// with a null pointer and a length of 0.
VESK_EXPORT std::int32_t VeskFolderGet(const char* name, std::uint8_t** bytes, std::int64_t* length) {
  return vesk::guardedValue<std::int32_t>(0, [&]() -> std::int32_t {
    if (bytes == nullptr || length == nullptr) return 0;
    *bytes = nullptr;
    *length = 0;
    if (!goodName(name)) return 0;
    auto& f = folder();
    std::lock_guard lock(f.mu);
    if (!f.on) return 0;
    auto it = f.files.find(std::string_view(name));
    if (it == f.files.end()) return 0;
    const std::size_t size = it->second.size();
    auto* copy = new std::uint8_t[size == 0 ? 1 : size]();
    if (size > 0) std::memcpy(copy, it->second.data(), size);
    *bytes = copy;
    *length = static_cast<std::int64_t>(size);
    return 1;
  });
}

VESK_EXPORT void VeskFreeBytes(std::uint8_t* bytes, std::int64_t length) {
  vesk::guardedVoid([&] {
    if (bytes == nullptr) return;
    if (length > 0) sodium_memzero(bytes, static_cast<std::size_t>(length));
    delete[] bytes;
  });
}

// The empty name (or null) clears the whole folder.
VESK_EXPORT void VeskFolderDrop(const char* name) {
  vesk::guardedVoid([&] {
    auto& f = folder();
    std::lock_guard lock(f.mu);
    if (name == nullptr || *name == '\0') {
      f.files.clear();  // each file zero-fills itself
      f.total = 0;
      return;
    }
    auto it = f.files.find(std::string_view(name));
    if (it == f.files.end()) return;
    f.total -= static_cast<std::int64_t>(it->second.size());
    f.files.erase(it);
  });
}

// The names in the folder, sorted, one a line; "" when it is empty.
VESK_EXPORT char* VeskFolderNames() {
  return vesk::guarded([&]() -> char* {
    auto& f = folder();
    std::lock_guard lock(f.mu);
    std::string names;
    for (const auto& [name, bytes] : f.files) {
      if (!names.empty()) names += '\n';
      names += name;
    }
    return resultText(names);
  });
}
