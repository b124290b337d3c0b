// Heap result texts of the engine and their release.
#include "result_text.h"

#include <cstdlib>
#include <cstring>

namespace vesk {

char* resultText(std::string_view text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) std::abort();
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

char* errorText(std::string_view reason) {
  std::string text = "error: ";
  text.append(reason);
  return resultText(text);
}

char* notBuiltText(std::string_view family) {
  std::string reason(family);
  reason.append(" not built");
  return errorText(reason);
}

void releaseResult(char* text) { std::free(text); }

}  // namespace vesk
