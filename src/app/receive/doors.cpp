// Steering the engine's reading order: pinned chats kept, first chats read
// first at start, the chat on screen read first and its door in focus, and a
// peer's door woken when something came from it. Nothing is told twice.
#include <algorithm>

#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/within.h"
#include "app/receive/app_state_receive.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {

constexpr std::int64_t kDoorWakeGap = 60'000;
constexpr std::size_t kDoorsKept = 2000;
constexpr std::size_t kFirstChatsMost = 5;

std::string toldText(const VeskEngine::IdentPeers& entries) {
    std::vector<std::string> items;
    for (const auto& [identity, key] : entries) items.push_back(std::to_string(identity) + ":" + key);
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
    return out;
}

bool devChat(std::string id) {
    const auto first = id.find_first_not_of(" \t\r\n");
    id = first == std::string::npos ? "" : id.substr(first);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    return id.rfind("dev:", 0) == 0;
}

}  // namespace

QCoro::Task<void> AppStateReceive::pinFirst(RowList rows) {
    VeskEngine::IdentPeers entries;
    SignalSession& layer = hooks.signal ? *hooks.signal : SignalSession::global();
    for (const auto& row : rows) {
        if (rowInt(row, "pinned") != 1) continue;
        const std::string id = rowTextOr(row, "vesk_id");
        std::string key = rowTextOr(row, "xpub");
        if (key.empty()) {
            if (id.empty()) continue;
            try {
                key = (co_await layer.peerXPubHex(id)).value_or("");
            } catch (...) {
                continue;
            }
        }
        if (!key.empty()) entries.emplace_back(hooks.identOfPeer(id), key);
    }
    auto sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    const std::string text = toldText(sorted);
    if (text == pinsTold) co_return;
    try {
        auto telling = state_.io().pinFirst(entries);
        const std::string answer = co_await std::move(telling);
        if (answer.rfind("error", 0) == 0) throw std::runtime_error(answer);
        pinsTold = text;
    } catch (const std::exception& e) {
        trace("listen: pins not told (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<void> AppStateReceive::firstChats(RowList rows) {
    std::vector<const RowMap*> order;
    for (int pinned = 1; pinned >= 0; --pinned)
        for (const auto& row : rows)
            if (rowInt(row, "accepted") == 1 && (rowInt(row, "pinned") == 1) == (pinned == 1)) order.push_back(&row);
    VeskEngine::IdentPeers entries;
    for (const RowMap* row : order) {
        if (entries.size() == kFirstChatsMost) break;
        const std::string id = rowTextOr(*row, "vesk_id"), key = rowTextOr(*row, "xpub");
        if (id.empty() || key.empty() || rowInt(*row, "blocked") == 1) continue;
        if (hooks.hidesKey(key) || hiddenKeys.contains(key)) continue;
        entries.emplace_back(hooks.identOfPeer(id), key);
    }
    const std::string text = toldText(entries);
    if (entries.empty() || text == firstChatsTold) co_return;
    try {
        auto telling = state_.io().firstChats(entries);
        const std::string answer = co_await std::move(telling);
        if (answer.rfind("error", 0) == 0) throw std::runtime_error(answer);
        firstChatsTold = text;
    } catch (const std::exception& e) {
        trace("listen: first chats not told (" + exceptionTypeName(e) + ")");
    }
}

void AppStateReceive::chatFirst(std::optional<std::string> chat) {
    if (chat && devChat(*chat)) chat.reset();
    if (chat || doorPeer) runDetached(tellDoor(chat));
    firstChat = chat;
    runDetached(tellFirst());
}

QCoro::Task<void> AppStateReceive::tellFirst() {
    const std::optional<std::string> chat = firstChat;
    const bool locked = state_.locked;
    if (chat && locked && hooks.afterUnlock)
        hooks.afterUnlock("first-chat", [this] { runDetached(tellFirst()); });
    std::string key;
    if (chat && !locked) {
        try {
            if (auto row = co_await live().getContact(*chat)) key = rowTextOr(*row, "xpub");
        } catch (const std::exception& e) {
            trace("first: no row (" + exceptionTypeName(e) + ")");
        }
        if (key.empty())
            for (const auto& [k, peer] : peerOfKey)
                if (peer == *chat) {
                    key = k;
                    break;
                }
    }
    if (firstChat != chat || key == firstTold) co_return;
    firstTold = key;
    try {
        engineForListen().nostrFirst(key);
    } catch (const std::exception& e) {
        trace("first: not told (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<void> AppStateReceive::tellDoor(std::optional<std::string> chat) {
    doorPeer = chat;
    std::string onion;
    if (chat) {
        try {
            if (auto row = co_await live().getContact(*chat)) onion = rowTextOr(*row, "onion");
        } catch (const std::exception& e) {
            trace("door: no row (" + exceptionTypeName(e) + ")");
        }
    }
    if (doorPeer != chat) co_return;
    try {
        engineForListen().doorFocus(onion);
    } catch (const std::exception& e) {
        trace("door: not told (" + exceptionTypeName(e) + ")");
    }
}

void AppStateReceive::doorAwakeFor(const std::string& peer) {
    const std::int64_t now = Clock::current().nowMs();
    if (auto it = doorWokenAt.find(peer); it != doorWokenAt.end() && now - it->second >= 0 &&
                                          now - it->second < kDoorWakeGap)
        return;
    if (doorWokenAt.size() > kDoorsKept) doorWokenAt.clear();
    doorWokenAt[peer] = now;
    auto wake = [](AppStateReceive* self, std::string id) -> QCoro::Task<void> {
        try {
            std::string onion;
            if (auto row = co_await self->live().getContact(id)) onion = rowTextOr(*row, "onion");
            if (!onion.empty()) self->engineForListen().doorAwake(onion);
        } catch (const std::exception& e) {
            trace("door: not woken (" + exceptionTypeName(e) + ")");
        }
    };
    runDetached(wake(this, peer));
}

}  // namespace zenfa
