// The contact upkeep of the running program: the door and seal for contacts
// (which own identity a contact knows, and its session), blocking and its marks, the
// chat-level actions (archive, mute, delete, introduce, "not them"), the
// heals of lost sessions, the resends after a repair, the hellos owed to peers on older apps and the
// post-quantum restarts. They are made once per state, when the boot's
// joins are made, and always read the current `Session`, so a PIN-session
// switch or a vault move is followed at once. Before the joins are made
// there is nothing to act with: the accessors answer null.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>

#include "app/contacts/add_from_link.h"
#include "app/contacts/handle_claimer.h"
#include "app/contacts/handle_registry.h"
#include "app/contacts/pair_codes.h"
#include "core/runtime/clock.h"

namespace zenfa {

class AppState;
class AfreshDesk;
class AppStateProfile;
class Blocking;
class ChatUpkeep;
class ContactDoor;
class ContactSeal;
class HealDesk;
class OldPeers;
class PairDesk;
class PqRestarts;
class Resender;
namespace vault {
class VaultRouter;
}

class AppStateUpkeep {
public:
    explicit AppStateUpkeep(AppState& state);
    ~AppStateUpkeep();
    AppStateUpkeep(const AppStateUpkeep&) = delete;
    AppStateUpkeep& operator=(const AppStateUpkeep&) = delete;

    // Makes the objects with their joins to the data view, the send and
    // receive sides, the Signal layer and `router`. A second call does nothing.
    void join(vault::VaultRouter& router);
    bool joined() const { return chats_ != nullptr; }

    ContactDoor* door() { return door_.get(); }
    ContactSeal* seal() { return seal_.get(); }
    Blocking* blocking() { return blocking_.get(); }
    ChatUpkeep* chats() { return chats_.get(); }
    Resender* resends() { return resends_.get(); }
    HealDesk* heals() { return heals_.get(); }
    OldPeers* oldPeers() { return oldPeers_.get(); }
    PqRestarts* pqRestarts() { return pqRestarts_.get(); }
    AfreshDesk* afresh() { return afresh_.get(); }

    // The own public handle and avatar; made on first use.
    AppStateProfile& profile();
    // The handle field's registry: the engine's calls, the route's readiness
    // and the profile.
    HandleClaimer::Ops claimerOps();
    // The session's invite link once the onion address is known (at most
    // `wait`); none on a linked device or when it does not come.
    QCoro::Task<std::optional<std::string>> readyInvite(std::chrono::milliseconds wait = std::chrono::seconds(90));
    // The people search and handle lookup of the home screen, through the engine.
    QCoro::Task<PeopleFound> searchPeople(std::string query);
    QCoro::Task<std::string> resolveHandle(std::string handle);
    // The hooks of a pair-code run: the quiet ones in the quiet container.
    PairHooks pairHooks();
    // Adds the contact of a pair code's invite link; `pairOut` is the own
    // code's invite when this side shared it. Set by the contact joins.
    std::function<QCoro::Task<LinkAnswer>(std::string link, std::optional<InviteRow> pairOut)> addFromLink;
    // This side's invite, the other side's and their bookkeeping for a pair
    // code; the state's pair-code desk sets them (empty: no invite to pair with).
    std::function<QCoro::Task<std::optional<PairMine>>()> pairInvite;
    std::function<QCoro::Task<std::optional<PairPeer>>(Bytes theirs)> pairPeerOf;
    std::function<QCoro::Task<void>(PairMine mine, PairPeer peer)> pairHold;
    std::function<QCoro::Task<void>(PairMine mine)> pairDrop;

private:
    AppState& state_;
    std::unique_ptr<ContactDoor> door_;
    std::unique_ptr<ContactSeal> seal_;
    std::unique_ptr<Blocking> blocking_;
    std::unique_ptr<ChatUpkeep> chats_;
    std::unique_ptr<Resender> resends_;
    std::unique_ptr<HealDesk> heals_;
    std::unique_ptr<OldPeers> oldPeers_;
    std::unique_ptr<PqRestarts> pqRestarts_;
    std::unique_ptr<AppStateProfile> profile_;
    std::unique_ptr<PairDesk> pairDesk_;
    std::unique_ptr<AfreshDesk> afresh_;
    Timer afreshTimer_;
    Timer pqTimer_;
};

}  // namespace zenfa
