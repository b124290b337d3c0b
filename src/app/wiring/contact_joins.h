// The invite road of the running program: the hellos in and out, the
// contact requests, the own invites and the first-contact address joined to
// the current `Session`, the engine, the send side and the receive roads,
// and the adding of a pasted or scanned link. Joined once per state, when
// the boot's joins are made; before that a pasted link adds nothing.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <QCoroTask>

#include "app/contacts/add_from_link.h"
#include "app/contacts/identity_life.h"

namespace zenfa {

class AppState;
namespace vault {
class VaultRouter;
}

class ContactJoins {
public:
    explicit ContactJoins(AppState& state);
    ~ContactJoins();
    ContactJoins(const ContactJoins&) = delete;
    ContactJoins& operator=(const ContactJoins&) = delete;

    // Fills the hooks and the boot steps of the invite road; `router` tells
    // the chats hidden in a shut vault. A second call does nothing.
    void join(vault::VaultRouter& router);
    bool joined() const { return joined_; }

    // Adds what a pasted or scanned `text` names, as the add-contact sheet does.
    QCoro::Task<LinkAnswer> addFromLink(std::string text, bool scanned = false);
    // Accepts the request of `peer` in the database that holds it, then
    // answers its hello and lets its held messages in.
    QCoro::Task<> acceptRequest(std::string peer);

    // The moved marker (never in the quiet container), the end of
    // onboarding and the main keys handed to a backup; the state's fields
    // follow. The keys fail with "no identity yet" while none are loaded.
    void markMoved();
    void unmarkMoved();
    void keepMovedToRead();
    void markOnboardingComplete();
    MainKeys mainKeysForBackup() const;
    // A restore replaced the identity: the keys held in memory are forgotten.
    void mainKeysReplaced();

    // Sends each contact the other's card with the note: (reached the first, reached the second).
    QCoro::Task<std::pair<bool, bool>> introduce(std::string first, std::string second, std::string note);

    // Starts listening for a contact's frames; `fresh` for one just added.
    QCoro::Task<> subscribePeer(std::string peer, bool fresh = false);

    // Lifts the heal hold of `peer` once the user checked the healed contact;
    // the held sends then go.
    QCoro::Task<> releaseHealHold(std::string peer);
    // Sends to `peer` wait until its app is updated: it seals on restored
    // state and announces no capabilities.
    QCoro::Task<bool> pausedForUpdate(std::string peer);
    // The key (hex) is blocked outright, or inside the vault while it is shut.
    bool keyBlockedWhileShut(const std::string& keyHex) const;

    // The hooks the adding of a link runs with (whole: every slot is set).
    AddLinkHooks linkHooks();
    AddPathHooks pathHooks();

private:
    void joinHeals();
    void joinFirstKeeping();
    void joinLifecycle();

    AppState& state_;
    vault::VaultRouter* router_ = nullptr;
    bool joined_ = false;
    std::unique_ptr<IdentityLife> life_;
};

}  // namespace zenfa
