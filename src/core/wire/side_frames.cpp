#include "core/wire/side_frames.h"

#include <algorithm>
#include <bit>

namespace zenfa::wire {

namespace {

// A JSON integer (no fraction written) as a 64-bit value.
std::optional<std::int64_t> jsonInteger(const Json* value) {
    if (!value || !isJsonInteger(*value)) return std::nullopt;
    return truncatedOf(*value);
}

std::optional<std::string> textAt(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}


}  // namespace

// ---- inline frames ----

Json editToWire(const EditFrame& frame) { return Json{{"u", frame.targetUid}, {"m", frame.newText}}; }
Json reactionToWire(const ReactionFrame& frame) { return Json{{"u", frame.targetUid}, {"e", frame.emoji}}; }
Json pinToWire(const PinFrame& frame) { return Json{{"u", frame.targetUid}, {"p", frame.pinned ? 1 : 0}}; }
Json voteToWire(const VoteFrame& frame) {
    return Json{{"u", frame.pollUid}, {"c", frame.choices}, {"s", frame.seq}};
}
Json pollCloseToWire(const PollCloseFrame& frame) { return Json{{"u", frame.pollUid}, {"f", frame.finalResults}}; }

Json introToWire(const IntroFrame& frame) {
    Json wire = Json::object();
    wire["h"] = frame.id;
    wire["o"] = frame.onion;
    wire["x"] = frame.xPub;
    if (frame.edPub) wire["e"] = *frame.edPub;
    if (frame.avatar) wire["av"] = *frame.avatar;
    if (frame.firstContact && !frame.firstContact->empty()) wire["fc"] = *frame.firstContact;
    if (frame.name && !frame.name->empty()) wire["n"] = *frame.name;
    return wire;
}

std::optional<EditFrame> editFromWire(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    return EditFrame{strictText(value, "u").value_or(""), strictText(value, "m").value_or("")};
}

std::optional<ReactionFrame> reactionFromWire(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    return ReactionFrame{strictText(value, "u").value_or(""), strictText(value, "e").value_or("")};
}

std::optional<PinFrame> pinFromWire(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    std::string uid = strictText(value, "u").value_or("");
    const Json* p = member(value, "p");
    if (!absent(p) && !(isJsonInteger(*p) && truncatedOf(*p))) throw Spoiled{};
    return PinFrame{std::move(uid), isOne(p)};
}

std::optional<VoteFrame> voteFromWire(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const Json* u = member(value, "u");
    const Json* c = member(value, "c");
    const Json* s = member(value, "s");
    if (!u || !u->is_string() || !c || !c->is_array() || !s || !s->is_number()) return std::nullopt;
    auto seq = truncatedOf(*s);
    if (!seq) return std::nullopt;
    return VoteFrame{u->get<std::string>(), *c, *seq};
}

std::optional<PollCloseFrame> pollCloseFromWire(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto uid = textAt(value, "u");
    if (!uid) return std::nullopt;
    const Json* f = member(value, "f");
    return PollCloseFrame{std::move(*uid), f ? *f : Json()};
}

std::optional<IntroFrame> introFromWire(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto id = strictText(value, "h");
    auto onion = strictText(value, "o");
    auto xPub = strictText(value, "x");
    if (!id || id->empty() || !onion || !xPub || xPub->empty()) return std::nullopt;
    IntroFrame frame{std::move(*id), std::move(*onion), std::move(*xPub)};
    frame.edPub = strictText(value, "e");
    frame.avatar = strictNumber(value, "av");
    frame.firstContact = strictText(value, "fc");
    frame.name = strictText(value, "n");
    return frame;
}

// ---- profile photo slices ----

std::optional<PhotoFrame> PhotoFrame::fromWire(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto version = jsonInteger(member(value, "v"));
    if (!version || *version < 1) return std::nullopt;
    PhotoFrame frame;
    frame.version = *version;
    if (isOne(member(value, "x"))) {
        frame.removed = true;
        return frame;
    }
    auto index = jsonInteger(member(value, "i"));
    auto count = jsonInteger(member(value, "n"));
    auto data = textAt(value, "d");
    if (!index || !count || !data) return std::nullopt;
    if (*count < 1 || *count > kMaxSlices || *index < 0 || *index >= *count) return std::nullopt;
    if (data->size() > kMaxSliceText) return std::nullopt;
    auto bytes = fromBase64(*data);
    if (!bytes || bytes->empty() || bytes->size() > kMaxSliceBytes) return std::nullopt;
    frame.index = *index;
    frame.count = *count;
    frame.bytes = std::move(*bytes);
    return frame;
}

Json PhotoFrame::toWire() const {
    if (removed) return Json{{"v", version}, {"x", 1}};
    return Json{{"v", version}, {"i", index}, {"n", count}, {"d", toBase64(bytes)}};
}

// ---- large-file drops ----

// Counts up to 16 stay; a larger count keeps at most four significant binary
// digits, so the host learns only a coarse size.
std::int64_t dropPadChunks(std::int64_t n) {
    if (n <= 16) return n;
    int shift = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(n))) - 4;
    std::int64_t step = std::int64_t{1} << shift;
    return (n + step - 1) / step * step;
}

std::optional<DropFrame> DropFrame::parse(const Json& value, bool strict) {
    if (!value.is_object()) return std::nullopt;
    DropFrame drop;
    auto host = textAt(value, "h");
    auto id = textAt(value, "i");
    auto key = textAt(value, "k");
    auto sum = textAt(value, "d");
    auto size = jsonInteger(member(value, "s"));
    auto chunks = jsonInteger(member(value, "c"));
    if (!host || *host != "f1") return std::nullopt;
    if (!id || !isLowerHex(*id, 32) || !key || !isLowerHex(*key, 64) || !sum || !isLowerHex(*sum, 64))
        return std::nullopt;
    if (!size || *size < 1 || *size > kMaxSize) return std::nullopt;
    if (!chunks || *chunks != dropPadChunks((*size + kChunkBytes - 1) / kChunkBytes)) return std::nullopt;
    auto token = textAt(value, "t");
    if (token && !isLowerHex(*token, 64)) token.reset();
    if (strict && !token) return std::nullopt;
    drop.host = std::move(*host);
    drop.id = std::move(*id);
    drop.key = std::move(*key);
    drop.size = *size;
    drop.chunks = *chunks;
    drop.sum = std::move(*sum);
    drop.token = std::move(token);
    return drop;
}

Json DropFrame::toWire() const {
    Json wire{{"h", host}, {"i", id}, {"k", key}, {"s", size}, {"c", chunks}, {"d", sum}};
    if (token) wire["t"] = *token;
    return wire;
}

DropFrame DropFrame::withToken(std::string newToken) const {
    DropFrame copy = *this;
    copy.token = std::move(newToken);
    return copy;
}

std::string DropFrame::fetchJob(const std::string& path, bool blind) const {
    Json job = Json::object();
    job["host"] = host;
    job["id"] = id;
    if (!blind) job["key"] = key;
    job["size"] = size;
    job["chunks"] = chunks;
    job["path"] = path;
    job["token"] = token.value_or("");
    if (!blind) job["sum"] = sum;
    job["blind"] = blind;
    return dumpJson(job);
}

// ---- group screenshot words ----

std::string stampText(std::int64_t stamp) {
    std::int64_t clamped = std::clamp<std::int64_t>(stamp, 0, 9'999'999'999'999);
    std::string digits = std::to_string(clamped);
    return std::string(13 - digits.size(), '0') + digits;
}

std::optional<std::int64_t> stampOf(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (!isDigits(text, 13)) return std::nullopt;
    return std::stoll(text);
}

namespace {
std::optional<bool> bit(const Json* value) {
    auto n = jsonInteger(value);
    if (!n || (*n != 0 && *n != 1)) return std::nullopt;
    return *n == 1;
}
}  // namespace

std::optional<GroupShotsWord> GroupShotsWord::fromWire(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto on = bit(member(value, "o"));
    auto forAll = bit(member(value, "e"));
    const Json* a = member(value, "a");
    auto stamp = a ? stampOf(*a) : std::nullopt;
    if (!on || !forAll || !stamp) return std::nullopt;
    return GroupShotsWord{*on, *forAll, *stamp};
}

Json GroupShotsWord::toWire() const { return Json{{"o", on ? 1 : 0}, {"e", forAll ? 1 : 0}, {"a", stampText(stamp)}}; }

// ---- group control ----

std::optional<GroupControl> GroupControl::fromWire(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    GroupControl control;
    control.type = strictText(value, "t").value_or("");
    control.name = strictText(value, "n");
    if (const Json* m = member(value, "m"); m && m->is_array()) {
        std::vector<std::string> members;
        for (const auto& element : *m) members.push_back(textOfValue(element));
        control.members = std::move(members);
    }
    if (const Json* p = member(value, "p"); p && p->is_array()) {
        std::vector<TextMap> participants;
        for (const auto& element : *p)
            if (element.is_object()) participants.push_back(textMapOf(element));
        control.participants = std::move(participants);
    }
    if (auto v = jsonInteger(member(value, "v")); v && *v >= 1) control.rosterStamp = v;
    control.firstContact = textAt(value, "fc");
    control.rosterInvite = textAt(value, "ri");
    if (const Json* lu = member(value, "lu"); lu && lu->is_object() && lu->size() <= kMaxLateMembers) {
        std::vector<std::pair<std::string, std::vector<std::string>>> late;
        for (auto it = lu->begin(); it != lu->end(); ++it) {
            if (!it.value().is_array()) continue;
            std::vector<std::string> hashes;
            std::size_t looked = 0;
            for (const auto& h : it.value()) {
                if (looked++ == kMaxLateHashes) break;
                if (h.is_string() && isLowerHex(h.get_ref<const std::string&>(), 32))
                    hashes.push_back(h.get<std::string>());
            }
            if (!hashes.empty()) late.emplace_back(it.key(), std::move(hashes));
        }
        if (!late.empty()) control.lateHashes = std::move(late);
    }
    if (const Json* ss = member(value, "ss")) control.shots = GroupShotsWord::fromWire(*ss);
    return control;
}

Json GroupControl::toWire() const {
    Json wire = Json::object();
    wire["t"] = type;
    if (name) wire["n"] = *name;
    if (members) wire["m"] = *members;
    if (participants) {
        Json list = Json::array();
        for (const auto& entry : *participants) {
            Json object = Json::object();
            for (const auto& [k, v] : entry) object[k] = v;
            list.push_back(std::move(object));
        }
        wire["p"] = std::move(list);
    }
    if (rosterStamp) wire["v"] = *rosterStamp;
    if (firstContact) wire["fc"] = *firstContact;
    if (lateHashes) {
        Json late = Json::object();
        for (const auto& [id, hashes] : *lateHashes) late[id] = hashes;
        wire["lu"] = std::move(late);
    }
    if (shots) wire["ss"] = shots->toWire();
    if (rosterInvite) wire["ri"] = *rosterInvite;
    return wire;
}

std::string GroupControl::toText() const { return dumpJson(toWire()); }

std::optional<GroupControl> GroupControl::fromText(std::string_view text) {
    constexpr std::size_t kTextMax = 1 << 20;
    if (text.size() > kTextMax) return std::nullopt;
    auto value = parseJson(text);
    if (!value) return std::nullopt;
    try {
        auto control = fromWire(*value);
        if (control && ((control->members && control->members->size() > kMaxListed) ||
                        (control->participants && control->participants->size() > kMaxListed)))
            return std::nullopt;
        return control;
    } catch (const Spoiled&) {
        return std::nullopt;
    }
}

// ---- asks for missing slices ----

std::optional<NeedFrame> NeedFrame::fromJson(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto uid = textAt(value, "u");
    if (!uid || uid->empty() || uid->size() > 128) return std::nullopt;
    const Json* list = member(value, "i");
    if (!list || !list->is_array() || list->empty() || list->size() > kMaxSlices) return std::nullopt;
    std::vector<std::int64_t> slices;
    for (const auto& element : *list) {
        auto n = jsonInteger(&element);
        if (!n || *n < 0 || *n > kMaxSlice) return std::nullopt;
        slices.push_back(*n);
    }
    std::sort(slices.begin(), slices.end());
    slices.erase(std::unique(slices.begin(), slices.end()), slices.end());
    return NeedFrame{std::move(*uid), std::move(slices)};
}

Json NeedFrame::toJson() const { return Json{{"u", mediaId}, {"i", slices}}; }

}  // namespace zenfa::wire

std::size_t std::hash<zenfa::wire::GroupShotsWord>::operator()(const zenfa::wire::GroupShotsWord& word) const noexcept {
    std::size_t h = std::hash<std::int64_t>{}(word.stamp);
    return (h * 31 + (word.on ? 1 : 0)) * 31 + (word.forAll ? 1 : 0);
}
