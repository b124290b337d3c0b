#include "desktop/engine/engine_marks.h"

#include <regex>

#include "core/util/encoding.h"
#include "core/util/json.h"

namespace zenfa::sealed_setup {

namespace mark_names {

const std::regex& copiedNames() {
    static const std::regex re(R"(^nostr_((seen|last|heard)_[0-9a-f]+(\.[0-9])?|book|topup)$)");
    return re;
}
const std::regex& restoredNames() {
    static const std::regex re(R"(^nostr_((seen|last|heard)_|book$|topup$))");
    return re;
}

}  // namespace mark_names

using namespace mark_names;

bool copiedMark(const std::string& name) { return std::regex_match(name, copiedNames()); }

bool restoredMark(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           std::regex_search(name, restoredNames());
}

bool isAnchor(const std::string& name) { return name.rfind(kAnchorPrefix, 0) == 0; }

std::string markText(const MarkMap& map) {
    Json object = Json::object();
    for (const auto& [name, value] : map) object[name] = value;
    return dumpJson(object);
}

std::optional<MarkMap> markMapOf(std::string_view text) {
    auto object = parseJsonObject(text);
    if (!object) return std::nullopt;
    MarkMap map;
    for (const auto& [name, value] : object->items()) {
        if (!value.is_string()) return std::nullopt;
        map[name] = value.get<std::string>();
    }
    return map;
}

MarkMap marksIn(EngineMemoryCalls& calls) {
    MarkMap marks;
    for (const std::string& name : calls.names()) {
        if (!copiedMark(name)) continue;
        if (auto bytes = calls.get(name)) marks[name] = toBase64(bytes->span());  // the bytes zero-fill themselves
    }
    return marks;
}

std::optional<MarkMap> readMarkState(SealedFileSystem& fs, const std::string& path) {
    bool existed = false;
    for (const std::string& candidate : {path, path + ".old"}) {
        if (!fs.exists(candidate)) continue;
        existed = true;
        try {
            Bytes stored = fs.read(candidate);
            auto map = markMapOf(std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()));
            wipe(stored.data(), stored.size());
            if (map) return map;
        } catch (const FileError&) {  // damaged or locked: the next one is tried
        }
    }
    if (existed) return std::nullopt;
    return MarkMap{};
}

void writeMarkState(SealedFileSystem& fs, const std::string& path, const MarkMap& map, const std::string& writer) {
    const std::string fresh = path + "." + writer;
    std::string text = markText(map);
    try {
        fs.write(fresh, asBytes(text));
    } catch (...) {
        wipe(text);
        throw;
    }
    wipe(text);
    Files raw = fs.rawFileAccess();
    if (raw.exists(path)) raw.rename(path, path + ".old");
    raw.rename(fresh, path);
}

MarkMap keepMarkMap(SealedFileSystem& fs, const MarkMap& marks, const std::string& path, const std::string& writer) {
    const auto stored = readMarkState(fs, path);
    if (!stored || *stored != marks) writeMarkState(fs, path, marks, writer);
    MarkMap anchors;
    for (const auto& [name, value] : marks)
        if (isAnchor(name)) anchors.emplace(name, value);
    return anchors;
}

SecureBytes wholeLines(const std::string& name, std::span<const std::uint8_t> bytes) {
    if (isAnchor(name) || name == "nostr_book" || bytes.empty() || bytes.back() == '\n') return SecureBytes(bytes);
    std::size_t keep = bytes.size();
    while (keep > 0 && bytes[keep - 1] != '\n') --keep;
    return SecureBytes(bytes.first(keep));
}

}  // namespace zenfa::sealed_setup
