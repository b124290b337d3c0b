// The invite road of the running program: the hellos in and out, the
// contact requests, the own invites and the first-contact address joined to
// the current `Session`, the engine, the send side and the receive roads,
// and the adding of a pasted or scanned link. Joined once per state, when
// the boot's joins are made; before that a pasted link adds nothing.
#pragma once

#include <string>

#include <QCoroTask>

#include "app/contacts/add_from_link.h"

namespace zenfa {

class AppState;
namespace vault {
class VaultRouter;
}

class ContactJoins {
public:
    explicit ContactJoins(AppState& state);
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

    // The hooks the adding of a link runs with (whole: every slot is set).
    AddLinkHooks linkHooks();
    AddPathHooks pathHooks();

private:
    AppState& state_;
    vault::VaultRouter* router_ = nullptr;
    bool joined_ = false;
};

}  // namespace zenfa
