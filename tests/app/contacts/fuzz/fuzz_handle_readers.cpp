// Fuzz target for the handle readers of outside input: handles typed or
// pasted, search queries, the registry's search answers and handle records.
// The first input byte picks the reader; the rest is its input. Any refusal
// is fine; a crash, or an answer outside the handle and listing forms, is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/contacts/handle_registry.h"
#include "app/contacts/link_text.h"

namespace {

using namespace zenfa;

std::size_t points(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < s.size(); ++n) link_text::next(s, at);
    return n;
}

bool marked(const std::string& s) {
    for (std::size_t at = 0; at < s.size();)
        if (link_text::isDirectionMark(link_text::next(s, at))) return true;
    return false;
}

void readTyped(const std::string& text) {
    if (auto h = handleFromInput(text, "relay.example"); h && !handleShape(*h)) std::abort();
    if (auto q = peopleQuery(text)) {
        const std::size_t n = points(*q);
        if (n < 3 || n > 32 || q->front() == ' ' || q->back() == ' ' || q->find("  ") != std::string::npos)
            std::abort();
    }
}

void readPeople(const std::string& text) {
    auto people = parsePeople(text);
    if (people.size() > 20) std::abort();
    for (const auto& p : people) {
        if (!handleShape(p.handle) || points(p.name) > 40 || points(p.bio) > 121 || points(p.fp) > 9) std::abort();
        if (marked(p.name) || marked(p.bio) || marked(p.fp)) std::abort();
    }
}

void readRecord(const std::string& text) {
    const std::string face(64, 'a');
    auto idOf = [](const std::string& key) { return key == std::string(64, 'a') ? "a-b-c" : "x-y-z"; };
    auto faceOf = [&](std::string_view) -> std::optional<std::string> { return face; };
    if (auto link = inviteFromRegistryJson(text, "alice", idOf, faceOf); link && link->rfind("zenfa://share", 0) != 0)
        std::abort();
    judgeHandle(text, "alice", "zenfa://share?v=4&i=AAAA", face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: readTyped(rest); break;
    case 1: readPeople(rest); break;
    default: readRecord(rest); break;
    }
    return 0;
}
