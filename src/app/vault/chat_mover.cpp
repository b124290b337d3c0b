// The chat mover's row work: attaching, the tables a chat owns, copying,
// removing, indexing, file lists and the move transactions.
#include "app/vault/chat_mover.h"

#include <algorithm>

#include "app/db/router_rows.h"
#include "app/db/rows/row_text.h"
#include "app/vault/vault_router.h"
#include "core/fs/file_system.h"

namespace zenfa::vault {

namespace {

struct Carried {
    const char* table;
    const char* filter;
};

const Carried kGroupTables[] = {
    {"group_members", "group_id = ?1"},
    {"reactions", "msg_uid IN {uids}"},
    {"poll_votes", "poll_uid IN {uids}"},
    {"pins_out", "msg_uid IN {uids}"},
    {"edits_out", "msg_uid IN {uids}"},
    {"frame_order", "msg_uid IN {uids}"},
    {"group_media_owed", "group_id = ?1"},
    {"group_ctl_out", "group_id = ?1"},
    {"group_roster", "group_id = ?1"},
    {"taken_out", "group_id = ?1"},
    {"media_chunks",
     "group_id = ?1 OR (group_id IS NULL AND media_id IN (SELECT msg_uid FROM {s}.messages WHERE group_id = ?1))"},
    {"room_keys", "group_id = ?1"},
    {"group_resent", "group_id = ?1"},
    {"roster_invites", "group_id = ?1"},
    {"gone_in", "substr(peer_id, 1, length(?1) + 7) = 'group:' || ?1 || ':'"},
    {"wallpapers", "chat = 'group:' || ?1"},
    {"drafts", "chat = 'group:' || ?1"},
    {"own_gone", "chat = 'g:' || ?1"},
};

const Carried kPeerTables[] = {
    {"reactions", "msg_uid IN {uids}"},
    {"poll_votes", "poll_uid IN {uids}"},
    {"pins_out", "msg_uid IN {uids}"},
    {"edits_out", "msg_uid IN {uids}"},
    {"frames_out", "peer_id = ?1"},
    {"taken_out", "peer_id = ?1"},
    {"media_chunks", "media_id IN (SELECT media_id FROM {s}.media_wants WHERE peer_id = ?1)"},
    {"media_wants", "peer_id = ?1"},
    {"held_onion", "peer_id = ?1"},
    {"block_spans", "peer_id = ?1"},
    {"blocked_drops", "peer_id = ?1"},
    {"shield", "vesk_id = ?1"},
    {"vouches", "vesk_id = ?1 OR voucher_id = ?1"},
    {"gone_in", "peer_id = ?1"},
    {"first_kept", "peer = ?1"},
    {"opener_again", "msg_uid IN {uids}"},
    {"frame_order", "msg_uid IN {uids}"},
    {"wallpapers", "chat = ?1"},
    {"drafts", "chat = ?1"},
    {"contact_photos", "vesk_id = ?1"},
    {"photo_parts", "vesk_id = ?1"},
    {"photo_peers", "vesk_id = ?1"},
    {"heal_lines", "peer = ?1"},
    {"heal_nonces", "peer = ?1"},
    {"own_gone", "chat = 'p:' || ?1"},
    // The peer's other devices; the sessions and pairs of its first device stay.
    {"dev_lists", "owner = {ik}"},
    {"dev_proven", "peer = {ik}"},
    {"dev_pq", "peer = {ik}"},
    {"dev_quiet", "peer = {ik}"},
    {"dev_held_openers", "peer = {ik}"},
    {"dev_pushes", "peer = {ik}"},
    {"dev_out", "peer = {ik}"},
    {"dev_openers", "peer = {ik}"},
    {"dev_marks", "peer = {ik}"},
    {"pairs", "peer = {ik} AND (their_device != 1 OR my_device != 1)"},
    {"sessions", "address = ?1 AND device_id >= 2"},
};

const Carried kOwnOperations[] = {
    {"frame_order", "msg_uid = 'os:' || {c}"},
    {"own_told", "chat = {c}"},
    {"own_held", "chat = {c}"},
    {"own_answers_held", "chat = {c}"},
};

const std::set<std::string> kOptional = {
    "taken_out", "wallpapers", "drafts", "contact_photos", "photo_parts", "photo_peers", "roster_invites",
    "heal_lines", "heal_nonces", "own_gone", "dev_lists", "dev_proven", "dev_pq", "dev_quiet", "dev_held_openers",
    "dev_pushes", "dev_out", "dev_openers", "dev_marks", "own_told", "own_held", "own_answers_held"};

const std::set<std::string> kRenumbered = {"messages", "held_onion", "group_ctl_out", "dev_held_openers"};

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

std::string selector(const ChatRef& chat) {
    return chat.group ? "group_id = ?1" : "peer_id = ?1 AND group_id IS NULL";
}

std::string filled(std::string filter, const ChatRef& chat, const std::string& schema) {
    replaceAll(filter, "{uids}",
               "(SELECT msg_uid FROM {s}.messages WHERE " + selector(chat) + " AND msg_uid IS NOT NULL)");
    replaceAll(filter, "{ik}", "(SELECT ikey FROM {s}.contacts WHERE vesk_id = ?1)");
    replaceAll(filter, "{s}", schema);
    replaceAll(filter, "{c}", chat.group ? "'g:' || ?1" : "'p:' || ?1");
    return filter;
}

std::string literal(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

std::size_t codePoints(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// `expr` re-pointed from prefix `from` to prefix `to`; other values stay.
std::string moved(const std::string& expr, const std::string& from, const std::string& to) {
    const std::string n = std::to_string(codePoints(from));
    return "CASE WHEN substr(" + expr + ", 1, " + n + ") = " + literal(from) + " THEN " + literal(to) +
           " || substr(" + expr + ", " + n + " + 1) ELSE " + expr + " END";
}

std::string checkedSchema(const std::string& schema) {
    // Schema names come from this program, never from outside.
    if (schema != "main" && schema != "v") throw std::invalid_argument("unknown schema " + schema);
    return schema;
}

RowMap rowMapOf(const sql::Row& row) {
    RowMap out;
    for (const auto& [name, value] : row.columns()) out[name] = value.data();
    return out;
}

std::string chatKey(const ChatRef& chat) { return chat.group ? "group:" + chat.id : chat.id; }

}  // namespace

// ---------------------------------------------------------------- marks

std::optional<std::string> MoveMarks::encode() const {
    if (isEmpty()) return std::nullopt;
    Json into = Json::array(), back = Json::array();
    for (const auto& ref : in) into.push_back(ref.text());
    for (const auto& ref : out) back.push_back(ref.text());
    Json o = Json::object();
    o["in"] = std::move(into);
    o["out"] = std::move(back);
    return dumpJson(o);
}

MoveMarks MoveMarks::decode(const std::optional<std::string>& text) {
    MoveMarks marks;
    if (!text) return marks;
    auto json = parseJsonObject(*text);
    if (!json) return marks;
    const auto read = [&](const char* key, std::set<ChatRef>& into) {
        auto it = json->find(key);
        if (it == json->end() || !it->is_array()) return;
        for (const auto& item : *it) {
            if (!item.is_string()) continue;
            const auto& s = item.get_ref<const std::string&>();
            if (s.size() < 3 || s[1] != ':') continue;
            into.insert(ChatRef{s.substr(2), s[0] == 'g'});
        }
    };
    read("in", marks.in);
    read("out", marks.out);
    return marks;
}

MoveMarks MoveMarks::with(const ChatRef& ref, bool hiding) const {
    MoveMarks next = *this;
    (hiding ? next.in : next.out).insert(ref);
    return next;
}

MoveMarks MoveMarks::without(const ChatRef& ref) const {
    MoveMarks next = *this;
    next.in.erase(ref);
    next.out.erase(ref);
    return next;
}

ChatFolders ChatFolders::of(const VeskContainer& container, const std::string& documents) {
    return {joinPath(documents, "media" + container.folderSuffix()) + "/",
            "image:" + joinPath(documents, "wallpapers" + container.folderSuffix()) + "/"};
}

// ---------------------------------------------------------------- device lists

std::vector<std::pair<int, Bytes>> listEntries(const Bytes& wire) {
    std::vector<std::pair<int, Bytes>> out;
    if (wire.size() <= 45 || !std::equal(wire.begin(), wire.begin() + 4, "ZDL2")) return out;
    const std::size_t n = wire[45];
    if (n == 0 || wire.size() != 39 * n + 110) return out;
    for (std::size_t i = 0; i < n; ++i)
        out.emplace_back(wire[46 + 39 * i], Bytes(wire.begin() + 47 + 39 * i, wire.begin() + 80 + 39 * i));
    return out;
}

std::function<std::optional<PinCheck>(const std::string&)>& pinnedBy() {
    static std::function<std::optional<PinCheck>(const std::string&)> hook;
    return hook;
}

DeviceFrames& deviceFrames() {
    static DeviceFrames frames;
    return frames;
}

// ---------------------------------------------------------------- mover

SqlChatMover::SqlChatMover(VeskDb& primary, VeskDb* vault) : primary_(primary), vault_(vault) {}

SqlChatMover::~SqlChatMover() {
    if (attached_) {
        try {
            detach();
        } catch (...) {
        }
    }
}

const VeskContainer& SqlChatMover::vaultContainer() const {
    return vault_ ? vault_->container() : VeskContainer::everydayVault;
}

QCoro::Task<void> SqlChatMover::attach() {
    auto opening = primary_.open();
    conn_ = co_await std::move(opening);
    primaryFolders_ = ChatFolders::of(primary_.container(), primary_.documentsFolder());
    vaultFolders_ = ChatFolders::of(vaultContainer(), vault_ ? vault_->documentsFolder() : primary_.documentsFolder());
    auto row = conn_->queryOne("PRAGMA main.secure_delete");
    secureDelete_ = row && !row->columns().empty() ? row->columns().front().second.optInt() : std::nullopt;
    conn_->exec("PRAGMA main.secure_delete = 1");
    if (!vault_) co_return;
    try {
        vault_->attachTo(*conn_);
        attached_ = true;
        conn_->exec("PRAGMA v.secure_delete = 1");
    } catch (...) {
        detach();
        throw;
    }
}

void SqlChatMover::detach() {
    if (!conn_) return;
    const std::string restore = std::string("PRAGMA main.secure_delete = ") + (secureDelete_ == 1 ? "1" : "0");
    if (attached_) {
        try {
            conn_->detach("v");
        } catch (...) {
            conn_->exec(restore);
            throw;
        }
        attached_ = false;
    }
    conn_->exec(restore);
    columns_.clear();
}

const std::vector<std::string>& SqlChatMover::cols(const std::string& schema, const std::string& table) {
    const std::string key = schema + "." + table;
    auto it = columns_.find(key);
    if (it != columns_.end()) return it->second;
    std::vector<std::string> names;
    for (const auto& row : conn_->query("PRAGMA " + checkedSchema(schema) + ".table_info(" + table + ")"))
        names.push_back(row.text("name"));
    return columns_.emplace(key, std::move(names)).first->second;
}

std::vector<std::string> SqlChatMover::shared(const std::string& from, const std::string& to,
                                              const std::string& table) {
    const auto& source = cols(from, table);
    std::vector<std::string> out;
    for (const auto& c : cols(to, table)) {
        if (c == "id" && kRenumbered.count(table)) continue;
        if (std::find(source.begin(), source.end(), c) != source.end()) out.push_back(c);
    }
    return out;
}

const ChatFolders& SqlChatMover::foldersOf(const std::string& schema) const {
    return schema == "v" ? vaultFolders_ : primaryFolders_;
}

void SqlChatMover::put(const std::string& table, const std::string& filter, const ChatRef& chat,
                       const std::string& from, const std::string& to, const std::string& param) {
    const auto columns = shared(from, to, table);
    if (columns.empty()) {
        if (kOptional.count(table)) return;
        throw VaultStateError("move: no table " + table);
    }
    std::string names, values;
    for (const auto& c : columns) {
        names += (names.empty() ? "" : ", ") + c;
        const std::string value =
            c == "atmosphere" ? moved(c, foldersOf(from).wallpaper, foldersOf(to).wallpaper) : c;
        values += (values.empty() ? "" : ", ") + value;
    }
    conn_->execute("INSERT OR REPLACE INTO " + to + "." + table + " (" + names + ") SELECT " + values + " FROM " +
                       from + "." + table + " WHERE " + filled(filter, chat, from),
                   {param});
}

std::set<std::string> SqlChatMover::peopleOf(const std::string& groupId, const std::string& schema) {
    const std::string s = checkedSchema(schema);
    std::set<std::string> out;
    for (const auto& row : conn_->query("SELECT vesk_id AS h FROM " + s + ".group_members WHERE group_id = ?1 UNION "
                                        "SELECT peer_id FROM " + s + ".messages WHERE group_id = ?1",
                                        {groupId}))
        out.insert(row.text("h"));
    return out;
}

void SqlChatMover::copy(const ChatRef& chat, const std::string& fromSchema, const std::string& toSchema) {
    const std::string from = checkedSchema(fromSchema), to = checkedSchema(toSchema);
    if (chat.group) {
        put("groups", "group_id = ?1", chat, from, to, chat.id);
        std::vector<std::string> lacking;
        for (const auto& person : peopleOf(chat.id, from))
            if (!conn_->queryOne("SELECT 1 FROM " + to + ".contacts WHERE vesk_id = ?1", {person}))
                lacking.push_back(person);
        conn_->execute("INSERT OR IGNORE INTO " + to +
                           ".contacts (vesk_id, onion, xpub, first_seen, last_seen, back_paired, blocked, ident, "
                           "accepted) SELECT vesk_id, onion, xpub, first_seen, first_seen, back_paired, blocked, "
                           "ident, 0 FROM " + from + ".contacts WHERE vesk_id IN (SELECT vesk_id FROM " + from +
                           ".group_members WHERE group_id = ?1 UNION SELECT peer_id FROM " + from +
                           ".messages WHERE group_id = ?1)",
                       {chat.id});
        for (const auto& person : lacking) {
            put("block_spans", "peer_id = ?1", chat, from, to, person);
            put("blocked_drops", "peer_id = ?1", chat, from, to, person);
        }
    } else {
        put("contacts",
            "vesk_id = ?1 AND NOT EXISTS (SELECT 1 FROM " + to + ".contacts x WHERE x.vesk_id = ?1 AND x.accepted = 1)",
            chat, from, to, chat.id);
    }
    const std::int64_t base = conn_->scalar("SELECT COALESCE(MAX(id), 0) FROM " + to + ".messages").asInt();
    std::string names, values;
    for (const auto& c : shared(from, to, "messages")) {
        names += (names.empty() ? "" : ", ") + c;
        std::string value = "m." + c;
        if (c == "media_path" || c == "file_path") value = moved(value, foldersOf(from).media, foldersOf(to).media);
        values += (values.empty() ? "" : ", ") + value;
    }
    conn_->execute("INSERT INTO " + to + ".messages (" + names + ") SELECT " + values + " FROM " + from +
                       ".messages m WHERE " + selector(chat) +
                       " AND (m.msg_uid IS NULL OR NOT EXISTS (SELECT 1 FROM " + to +
                       ".messages x WHERE x.msg_uid = m.msg_uid)) ORDER BY m.id",
                   {chat.id});
    for (const auto& t : chat.group ? std::span<const Carried>(kGroupTables) : std::span<const Carried>(kPeerTables))
        put(t.table, t.filter, chat, from, to, chat.id);
    index(to, base);
}

void SqlChatMover::index(const std::string& schema, std::int64_t base) {
    const std::string s = checkedSchema(schema);
    for (;;) {
        auto rows = conn_->query("SELECT id, plaintext, poll, file_name, preview, sticker FROM " + s +
                                     ".messages WHERE id > ? ORDER BY id LIMIT 300",
                                 {base});
        if (rows.empty()) return;
        for (const auto& row : rows) {
            const std::string body = searchBody(rowMapOf(row));
            const bool blank = std::all_of(body.begin(), body.end(), [](unsigned char c) { return std::isspace(c); });
            if (!blank) conn_->execute("INSERT INTO " + s + ".msg_fts (rowid, body) VALUES (?, ?)", {row.integer("id"), body});
        }
        base = rows.back().integer("id");
    }
}

bool SqlChatMover::named(const std::string& person, const std::string& schema) {
    const std::string s = checkedSchema(schema);
    return conn_->queryOne("SELECT 1 FROM " + s + ".group_members WHERE vesk_id = ?1 UNION ALL SELECT 1 FROM " + s +
                               ".messages WHERE group_id IS NOT NULL AND peer_id = ?1 LIMIT 1",
                           {person})
        .has_value();
}

bool SqlChatMover::unheld(const std::string& person, const std::string& schema) {
    const std::string s = checkedSchema(schema);
    if (!conn_->queryOne("SELECT 1 FROM " + s + ".contacts WHERE vesk_id = ?1 AND accepted = 0", {person})) return false;
    return !conn_->queryOne("SELECT 1 FROM " + s + ".group_members WHERE vesk_id = ?1 UNION ALL SELECT 1 FROM " + s +
                                ".messages WHERE peer_id = ?1 UNION ALL SELECT 1 FROM " + s +
                                ".held_onion WHERE peer_id = ?1 UNION ALL SELECT 1 FROM " + s +
                                ".media_wants WHERE peer_id = ?1 UNION ALL SELECT 1 FROM " + s +
                                ".vouches WHERE vesk_id = ?1 OR voucher_id = ?1 LIMIT 1",
                            {person});
}

void SqlChatMover::drop(const ChatRef& chat, const std::string& schema) {
    const std::string s = checkedSchema(schema);
    const std::set<std::string> people = chat.group ? peopleOf(chat.id, s) : std::set<std::string>{chat.id};
    std::vector<std::string> polls;
    for (const auto& row : conn_->query("SELECT msg_uid FROM " + s + ".messages WHERE " + selector(chat) +
                                            " AND poll IS NOT NULL AND msg_uid IS NOT NULL",
                                        {chat.id}))
        polls.push_back(row.text("msg_uid"));
    const auto remove = [&](const Carried& t) {
        if (cols(s, t.table).empty()) {
            if (kOptional.count(t.table)) return;
            throw VaultStateError(std::string("move: no table ") + t.table);
        }
        conn_->execute("DELETE FROM " + s + "." + t.table + " WHERE " + filled(t.filter, chat, s), {chat.id});
    };
    for (const auto& t : chat.group ? std::span<const Carried>(kGroupTables) : std::span<const Carried>(kPeerTables))
        remove(t);
    for (const auto& t : kOwnOperations)
        if (!cols(s, t.table).empty()) remove(t);
    const auto& devCols = cols(s, "dev_out");
    const auto& frames = deviceFrames();
    if (std::find(devCols.begin(), devCols.end(), "own") != devCols.end() &&
        std::find(devCols.begin(), devCols.end(), "plain") != devCols.end() && frames.ownNames) {
        for (const auto& row : conn_->query("SELECT rowid r, own, plain FROM " + s + ".dev_out WHERE plain IS NOT NULL")) {
            const std::string plain = row.text("plain");
            const bool gone = row.integer("own") == 1 ? frames.ownNames(plain, chat.group, chat.id)
                                                      : chat.group && frames.ofGroup && frames.ofGroup(plain, chat.id);
            if (gone) conn_->execute("DELETE FROM " + s + ".dev_out WHERE rowid = ?", {row.integer("r")});
        }
    }
    conn_->execute("DELETE FROM " + s + ".messages WHERE " + selector(chat), {chat.id});
    conn_->execute("DELETE FROM " + s + ".notif_tags WHERE chat = ?1", {chatKey(chat)});
    conn_->execute("DELETE FROM " + s + ".notif_rings WHERE chat = ?1", {chatKey(chat)});
    for (std::size_t at = 0; at < polls.size(); at += 400) {
        std::string marks;
        sql::Params params;
        for (std::size_t i = at; i < std::min(polls.size(), at + 400); ++i) {
            marks += marks.empty() ? "?" : ", ?";
            params.emplace_back(polls[i]);
        }
        conn_->execute("DELETE FROM " + s + ".polls_gone WHERE uid IN (" + marks + ")", params);
    }
    if (chat.group) {
        conn_->execute("DELETE FROM " + s + ".groups WHERE group_id = ?1", {chat.id});
        for (const auto& person : people) {
            if (!unheld(person, s)) continue;
            conn_->execute("DELETE FROM " + s + ".block_spans WHERE peer_id = ?1", {person});
            conn_->execute("DELETE FROM " + s + ".blocked_drops WHERE peer_id = ?1", {person});
            conn_->execute("DELETE FROM " + s + ".contacts WHERE vesk_id = ?1", {person});
            conn_->execute("DELETE FROM " + s + ".shield WHERE vesk_id = ?1", {person});
            conn_->execute("DELETE FROM " + s + ".notif_tags WHERE chat = ?1", {person});
        }
    } else {
        auto row = conn_->queryOne("SELECT onion, xpub, first_seen, back_paired, blocked, ident, ikey FROM " + s +
                                       ".contacts WHERE vesk_id = ?1",
                                   {chat.id});
        conn_->execute("DELETE FROM " + s + ".contacts WHERE vesk_id = ?1", {chat.id});
        if (row && named(chat.id, s))
            conn_->execute("INSERT INTO " + s +
                               ".contacts (vesk_id, onion, xpub, first_seen, last_seen, back_paired, blocked, ident, "
                               "ikey, accepted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
                           {chat.id, row->at("onion"), row->at("xpub"), row->at("first_seen"), row->at("first_seen"),
                            row->at("back_paired"), row->at("blocked"), row->at("ident"), row->at("ikey")});
    }
}

std::vector<std::string> SqlChatMover::files(const ChatRef& chat, const std::string& schema) {
    const std::string s = checkedSchema(schema);
    const ChatFolders& folders = foldersOf(s);
    std::vector<std::string> out;
    const auto under = [](const sql::Value& v, const std::string& prefix) -> std::optional<std::string> {
        if (!v.isText()) return std::nullopt;
        const std::string text = v.asText();
        if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
        return text.substr(prefix.size());
    };
    for (const auto& row : conn_->query("SELECT media_path, file_path FROM " + s + ".messages WHERE " + selector(chat),
                                        {chat.id}))
        for (const char* c : {"media_path", "file_path"})
            if (auto rest = under(row.at(c), folders.media)) out.push_back("media/" + *rest);
    auto row = chat.group ? conn_->queryOne("SELECT atmosphere FROM " + s + ".groups WHERE group_id = ?1", {chat.id})
                          : conn_->queryOne("SELECT atmosphere FROM " + s + ".contacts WHERE vesk_id = ?1", {chat.id});
    if (row)
        if (auto rest = under(row->at("atmosphere"), folders.wallpaper)) out.push_back("wallpapers/" + *rest);
    return out;
}

bool SqlChatMover::held(const ChatRef& chat) {
    if (!attached_) return false;
    if (chat.group) return conn_->queryOne("SELECT 1 FROM v.groups WHERE group_id = ?1", {chat.id}).has_value();
    return conn_->queryOne("SELECT 1 FROM v.contacts WHERE vesk_id = ?1 AND accepted = 1 UNION ALL SELECT 1 FROM "
                           "v.messages WHERE peer_id = ?1 AND group_id IS NULL LIMIT 1",
                           {chat.id})
        .has_value();
}

bool SqlChatMover::holds(const ChatRef& chat) {
    if (chat.group) return conn_->queryOne("SELECT 1 FROM main.groups WHERE group_id = ?1", {chat.id}).has_value();
    return conn_->queryOne("SELECT 1 FROM main.contacts WHERE vesk_id = ?1 AND accepted = 1", {chat.id}).has_value();
}

bool SqlChatMover::hideable(const ChatRef& chat) {
    const bool here =
        chat.group
            ? conn_->queryOne("SELECT 1 FROM main.groups WHERE group_id = ?1 AND room_pub IS NULL", {chat.id}).has_value()
            : conn_->queryOne("SELECT 1 FROM main.contacts WHERE vesk_id = ?1 AND accepted = 1", {chat.id}).has_value();
    return here && !held(chat);
}

std::set<std::string> SqlChatMover::peopleIn(const ChatRef& chat, bool fromVault) {
    if (!chat.group) return {chat.id};
    return peopleOf(chat.id, fromVault ? "v" : "main");
}

MoveMarks SqlChatMover::marks() { return MoveMarks::decode(RouterRows::meta(*conn_, "moves", "v")); }

void SqlChatMover::putMarks(const MoveMarks& marks) { RouterRows::putMeta(*conn_, "moves", marks.encode(), "v"); }

void SqlChatMover::copyIn(const ChatRef& chat, const MoveMarks& marks) {
    conn_->transaction([&] {
        copy(chat, "main", "v");
        putMarks(marks);
    });
}

std::vector<std::string> SqlChatMover::commitIn(const ChatRef& chat, std::int64_t at) {
    return conn_->transaction([&] {
        auto list = files(chat, "main");
        drop(chat, "main");
        auto card = hiddenCard(chat);
        if (!card) throw VaultStateError("hide: the vault has no row");
        RouterRows::put(*conn_, chat.id, chat.group ? "group" : "peer", hidingCard(*card, list), at);
        return list;
    });
}

void SqlChatMover::commitOut(const ChatRef& chat) {
    conn_->transaction([&] {
        copy(chat, "v", "main");
        RouterRows::remove(*conn_, chat.id);
    });
}

void SqlChatMover::dropLive(const ChatRef& chat) {
    conn_->transaction([&] { drop(chat, "main"); });
}

void SqlChatMover::dropVault(const ChatRef& chat, const MoveMarks& marks) {
    conn_->transaction([&] {
        drop(chat, "v");
        putMarks(marks);
    });
}

void SqlChatMover::storeMarks(const MoveMarks& marks) {
    conn_->transaction([&] { putMarks(marks); });
}

}  // namespace zenfa::vault
