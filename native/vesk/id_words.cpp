// Id words: the word list and the derivation of an id from a key.
//
// id = three words whose indices are the first 33 bits (three times 11) of
// SHA-256("vesk id words v1" || Ed25519 public key), high bits first.
#include "id_words.h"

#include <algorithm>
#include <array>
#include <set>

#include "crypto.h"

namespace vesk {
namespace {

bool isWord(std::string_view word) {
  return !word.empty() && word.size() <= 16 &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::vector<std::string_view> parseWords() {
  std::vector<std::string_view> words;
  std::string_view text = idWordsText();
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view word = text.substr(0, end);
    if (!word.empty()) words.push_back(word);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  std::set<std::string_view> distinct(words.begin(), words.end());
  bool sound = words.size() == kIdWordCount && distinct.size() == kIdWordCount &&
               std::all_of(words.begin(), words.end(), isWord);
  if (!sound) words.clear();
  return words;
}

}  // namespace

const std::vector<std::string_view>& idWords() {
  static const std::vector<std::string_view> words = parseWords();
  return words;
}

std::string idOfEdPub(std::span<const std::uint8_t, 32> edPub) {
  const auto& words = idWords();
  if (words.empty()) return {};
  constexpr std::string_view kLabel = "vesk id words v1";
  std::array<std::uint8_t, kLabel.size() + 32> input{};
  std::copy(kLabel.begin(), kLabel.end(), input.begin());
  std::copy(edPub.begin(), edPub.end(), input.begin() + kLabel.size());
  Key32 digest = sha256(input);
  std::uint64_t bits = (std::uint64_t{digest[0]} << 32) | (std::uint64_t{digest[1]} << 24) |
                       (std::uint64_t{digest[2]} << 16) | (std::uint64_t{digest[3]} << 8) |
                       std::uint64_t{digest[4]};  // 40 bits, the top 33 are used
  std::string id;
  for (int i = 0; i < 3; ++i) {
    std::size_t index = (bits >> (40 - 11 * (i + 1))) & 0x7ff;
    if (i > 0) id.push_back('-');
    id.append(words[index]);
  }
  return id;
}

}  // namespace vesk
