#include "app/files/drop_texts.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <regex>
#include <sstream>

#include "core/fs/file_system.h"
#include "core/wire/wire_values.h"

namespace zenfa {

namespace {

std::vector<std::string> blankParts(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(' ', start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

std::int64_t decimalOr0(const std::string& text) {
    if (text.empty() || text.size() > 18) return 0;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string leafOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<wire::DropFrame> DropSent::frameFor(const std::string& member) const {
    const auto token = tokens.find(member);
    if (token == tokens.end()) return std::nullopt;
    return frame.withToken(token->second);
}

std::string dropSendJob(const std::vector<std::string>& members, const std::string& path, const std::string& uid) {
    Json job = Json::object();
    job["path"] = path;
    job["uid"] = uid;
    job["members"] = members;
    job["host"] = "f1";
    return dumpJson(job);
}

std::string dropTakeBackOf(const Json& values) {
    Json job = Json::object();
    job["host"] = "f1";
    job["id"] = values.contains("id") ? values["id"] : Json();
    job["own"] = values.contains("own") ? values["own"] : Json();
    return dumpJson(job);
}

std::optional<DropSent> dropSentOf(const std::string& answer) {
    if (answer.rfind("error", 0) == 0) return std::nullopt;
    const auto json = parseJsonObject(answer);
    if (!json) return std::nullopt;
    const auto field = [&](const char* key) { return json->contains(key) ? (*json)[key] : Json(); };
    const Json frame{{"h", "f1"}, {"i", field("id")},     {"k", field("key")},
                     {"s", field("size")}, {"c", field("chunks")}, {"d", field("sum")}};
    auto drop = wire::DropFrame::parse(frame, false);
    if (!drop) return std::nullopt;
    const Json* tokens = jsonObject(*json, "tokens");
    if (!tokens) return std::nullopt;
    DropSent sent;
    sent.frame = std::move(*drop);
    for (const auto& [member, token] : tokens->items())
        if (token.is_string() && wire::isLowerHex(token.get<std::string>(), 64))
            sent.tokens[member] = token.get<std::string>();
    const auto flag = json->find("sent");
    sent.sent = !(flag != json->end() && flag->is_boolean() && !flag->get<bool>());
    return sent;
}

std::string utcDayOf(std::int64_t nowMs) {
    const std::time_t seconds = static_cast<std::time_t>(nowMs / 1000 - (nowMs % 1000 < 0 ? 1 : 0));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

DropDay dropDayOf(const std::optional<std::string>& text, std::int64_t nowMs) {
    DropDay today{0, utcDayOf(nowMs), 0};
    if (!text) return today;
    const auto parts = blankParts(*text);
    if (parts.size() != 3 || parts[0] != today.day) return today;
    today.bytes = decimalOr0(parts[1]);
    today.count = decimalOr0(parts[2]);
    return today;
}

std::string dropDayText(const DropDay& day) {
    return day.day + " " + std::to_string(day.bytes) + " " + std::to_string(day.count);
}

bool dropDayAllows(const DropDay& day, std::int64_t length) {
    return day.bytes + length <= kDropDayBytes && day.count + 1 <= kDropDayCount;
}

bool dropFallsBack(const std::string& result) {
    return result == "error: full" || result == "error: busy" || result == "error: limit" || result == "error: net" ||
           result == "error: tor";
}

bool dropTryLater(const std::string& result) { return result == "error: drop full" || result == "error: drop busy"; }

bool dropDayDone(const std::string& result) { return result == "error: drop limit"; }

std::int64_t fetchRetryDelay(std::int64_t tries) {
    const std::int64_t n = std::clamp<std::int64_t>(tries, 0, 7);
    return std::min<std::int64_t>(30'000 * (std::int64_t{1} << n), 3'600'000);
}

std::string fetchPathIn(const std::string& mediaDir) {
    const std::string folder = joinPath(mediaDir, "fetch");
    files().makeFolders(folder);
    std::uint8_t bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return joinPath(folder, toHex(std::span<const std::uint8_t>(bytes, sizeof bytes)));
}

std::string heldPathIn(const std::string& mediaDir, const std::string& token) {
    const std::string folder = joinPath(mediaDir, "held");
    files().makeFolders(folder);
    const std::string text = "zenfa-held:" + token;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return joinPath(folder, toHex(std::span<const std::uint8_t>(digest, length)).substr(0, 32));
}

std::string gotPathFor(const std::string& path) {
    const std::string parent = folderOf(folderOf(path));
    return joinPath(parent, "got") + "/" + leafOf(path);
}

bool inFetchFolder(const std::string& path) { return leafOf(folderOf(path)) == "fetch"; }

bool takeHeld(const std::string& mediaDir, const std::string& token, const std::string& path) {
    if (token.empty()) return false;
    try {
        auto fs = files();
        const std::string held = heldPathIn(mediaDir, token) + ".part";
        if (fs.exists(path + ".part") || !fs.exists(held)) return false;
        fs.rename(held, path + ".part");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool unmeteredKinds(const std::string& kinds) {
    bool link = false;
    std::istringstream list(kinds);
    for (std::string kind; std::getline(list, kind, ',');) {
        if (kind == "mobile") return false;
        if (kind == "wifi" || kind == "ethernet" || kind == "vpn" || kind == "other") link = true;
    }
    return link;
}

DropKind dropKindOf(const std::optional<std::string>& fileName, bool albumOfFiles) {
    if (fileName && (*fileName == "voice.wav" || *fileName == "voice.ogg")) return DropKind::none;
    if (!fileName) return DropKind::photo;
    if (albumOfFiles) return DropKind::file;
    static const std::regex video("^video_[0-9a-f]{8}\\.[A-Za-z0-9]{2,5}$");
    const auto dot = fileName->find_last_of('.');
    std::string ending = dot == std::string::npos ? "" : fileName->substr(dot + 1);
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::vector<std::string> videoEndings{"mp4", "m4v", "mov", "3gp", "3g2", "mkv", "webm"};
    const bool videoEnding = std::find(videoEndings.begin(), videoEndings.end(), ending) != videoEndings.end();
    if (videoEnding && std::regex_match(*fileName, video)) return DropKind::video;
    return DropKind::file;
}

bool fetchedByChoice(DropKind kind, const std::string& choice, bool unmetered) {
    if (kind == DropKind::none) return true;
    if (kind == DropKind::file) return false;
    if (choice == "always") return true;
    if (choice == "wifi") return unmetered;
    return false;
}

}  // namespace zenfa
