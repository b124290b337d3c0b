// Peer ids: three words from the compiled-in list of 2048, derived from a
// signing key. The list is part of the id format and never changes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

inline constexpr std::size_t kIdWordCount = 2048;

// The raw list, one word a line (generated from words/id_words.txt).
const char* idWordsText();

// The parsed list; empty if the compiled-in text is not 2048 distinct words
// of 1 to 16 letters a-z (then no id can be made).
const std::vector<std::string_view>& idWords();

// "word-word-word" for a 32-byte Ed25519 public key; empty if the list is bad.
std::string idOfEdPub(std::span<const std::uint8_t, 32> edPub);

}  // namespace vesk
