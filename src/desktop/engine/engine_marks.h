// The engine's relay marks ("nostr_..." files: seen, last, heard, book and
// top-up) live only in its in-memory folder. These functions copy them out
// into the sealed state file "engine.state" and back, so that they outlive a
// restart. The "nostr_last_" marks are the anchors; they are kept in the
// vault as well, as the last resort when the state file cannot be read.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>

#include "core/util/secure_bytes.h"
#include "desktop/engine/engine_memory.h"
#include "desktop/sealed/sealed_io.h"

namespace zenfa::sealed_setup {

// Mark name to the mark's bytes in standard Base64 with padding.
using MarkMap = std::map<std::string, std::string>;

inline constexpr const char* kMarkStateFile = "engine.state";
inline constexpr const char* kAnchorsEntry = "zenfa.anchors";
inline constexpr const char* kAnchorPrefix = "nostr_last_";

// A name that is copied out of memory: "nostr_seen_", "nostr_last_" or
// "nostr_heard_" with lower-case hex digits and an optional ".<digit>", or
// exactly "nostr_book" or "nostr_topup".
bool copiedMark(const std::string& name);
// A name that is put back into memory (the older, wider pattern, never a path).
bool restoredMark(const std::string& name);
bool isAnchor(const std::string& name);

// The marks in the engine's in-memory folder.
MarkMap marksIn(EngineMemoryCalls& calls);
// Writes the marks to the state file when they differ from what it holds;
// answers the anchors among them.
MarkMap keepMarkMap(SealedFileSystem& fs, const MarkMap& marks, const std::string& path, const std::string& writer);
// Writes "<path>.<writer>" sealed, then swaps it in, keeping the previous state as "<path>.old".
void writeMarkState(SealedFileSystem& fs, const std::string& path, const MarkMap& map,
                    const std::string& writer = "new");
// The state, else its ".old" companion; an empty map when neither exists,
// nothing when one exists but neither reads as a JSON object of texts.
std::optional<MarkMap> readMarkState(SealedFileSystem& fs, const std::string& path);
// Line marks cut after their last newline (a line an interrupted write left
// half is lost); anchors and "nostr_book" as they are.
SecureBytes wholeLines(const std::string& name, std::span<const std::uint8_t> bytes);

// The JSON text of a mark map, and a mark map from a JSON object of texts.
std::string markText(const MarkMap& map);
std::optional<MarkMap> markMapOf(std::string_view text);

}  // namespace zenfa::sealed_setup
