// The contacts part of the application state: the door of each contact and
// the seal and open for contacts, hellos in, contact requests, and the tidy
// that compacts a database that removals left owing one, with a back-off
// after failures.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <QCoroTask>

#include "app/contacts/contact_door.h"
#include "app/contacts/contact_requests.h"
#include "app/contacts/contact_seal.h"
#include "app/contacts/first_contact.h"
#include "app/contacts/hellos_in.h"
#include "app/contacts/hellos_out.h"
#include "app/contacts/own_invites.h"

namespace zenfa {

class AppState;
class VeskDb;

class AppStateContacts {
public:
    explicit AppStateContacts(AppState& state);

    // The door map and faces of the own identities.
    ContactDoor& door() { return door_; }
    // `signalSeal` and `signalDecrypt` for every contact.
    ContactSeal& seal() { return seal_; }
    // Accepting and declining requests, the held strangers' let-ins.
    ContactRequests& requests() { return requests_; }
    // Hellos and openers that came at the user's invites.
    HellosIn& hellos() { return hellos_; }
    // Owed hellos out, the version-4 opener fields and the once-opener rule.
    HellosOut& hellosOut() { return hellosOut_; }
    // The user's own invites: upkeep, listening, reset and the invite link.
    OwnInvites& ownInvites() { return ownInvites_; }
    // The own first-contact address and the addresses contacts gave.
    FirstContactAddress& firstContact() { return firstContact_; }

    // Runs the owed tidy of `db` unless a failure asked to wait: 10 minutes
    // after the first, then twice as long after each further one, at most a
    // day; a success ends the wait. Never fails: errors feed the back-off.
    // Called without waiting for it, when the program goes to the background
    // and after a contact was marked as not who it claimed to be.
    QCoro::Task<> tidy(VeskDb& db);

    struct BackOff {
        std::int64_t at = 0;    // wall-clock ms of the last failed tidy
        std::int64_t wait = 0;  // ms before the next try
    };
    // Keyed by the container's database file name ("vesk.db", "k2.db", ...).
    const std::map<std::string, BackOff>& tidyBackOff() const { return backOff_; }

private:
    AppState& state_;
    ContactDoor door_;
    ContactSeal seal_{door_};
    ContactRequests requests_{seal_};
    HellosIn hellos_{seal_};
    HellosOut hellosOut_{seal_};
    OwnInvites ownInvites_;
    FirstContactAddress firstContact_;
    std::map<std::string, BackOff> backOff_;
};

}  // namespace zenfa
