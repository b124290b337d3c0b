// The contact upkeep of the running program: the door and seal for contacts
// (which own identity a contact knows, and its session), blocking and its marks, the
// chat-level actions (archive, mute, delete, introduce, "not them"), the
// heals of lost sessions, the resends after a repair, the hellos owed to peers on older apps and the
// post-quantum restarts. They are made once per state, when the boot's
// joins are made, and always read the current `Session`, so a PIN-session
// switch or a vault move is followed at once. Before the joins are made
// there is nothing to act with: the accessors answer null.
#pragma once

#include <memory>

namespace zenfa {

class AppState;
class Blocking;
class ChatUpkeep;
class ContactDoor;
class ContactSeal;
class HealDesk;
class OldPeers;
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
};

}  // namespace zenfa
