// The logic behind the field in which the user types a wanted public handle:
// it checks the shape while typing, asks the registry after a short pause
// whether the handle is free, proposes a free variant of a taken one, waits
// for Tor when the registry cannot be reached yet, and claims the handle with
// the user's invite. The screens draw its state and call `claim`.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QCoroTask>

#include "app/contacts/handle_registry.h"
#include "core/runtime/clock.h"

namespace zenfa {

// How many claims run, over every claimer; first run keeps the user from
// leaving while it is above 0.
class ClaimsInFlight : public QObject {
    Q_OBJECT
public:
    static ClaimsInFlight& shared();
    int value() const { return value_; }
    void add(int by);

signals:
    void changed();

private:
    int value_ = 0;
};
bool claimInFlight();

// The invite a claim points the handle at; none when there is no invite.
// The application state sets it.
using ClaimInviteOp = std::function<QCoro::Task<std::optional<std::string>>()>;
ClaimInviteOp& claimInvite();

// Up to three free-looking variants of a handle: the handle, maybe "_", and
// a number of 10 to 999, cut so that the whole is at most 20 characters.
std::vector<std::string> handleCandidates(const std::string& handle, const RandomBelow& random = secureBelow);

class HandleClaimer : public QObject {
    Q_OBJECT
public:
    // The text field the claimer belongs to.
    struct Field {
        std::function<std::string()> text;
        // Sets the text with the cursor at its end.
        std::function<void(const std::string&)> setText;
    };
    struct Ops {
        std::function<bool()> servicesReady;  // Tor services usable
        std::function<bool()> quiet;          // the quiet (decoy) container is open
        std::function<bool()> linkedDevice;   // this installation is a linked device of a phone
        std::function<QCoro::Task<std::string>(std::string handle)> check, decoyCheck;
        std::function<QCoro::Task<std::string>(std::string handle, std::string invite, std::string bio)> claimCall;
        // Fetches a record's path on the relay web host.
        std::function<QCoro::Task<std::string>(std::string path)> fetch;
        std::function<std::string()> faceKey;
        std::function<QCoro::Task<void>(std::string handle, std::string bio, std::string invite)> setMyHandle;
        RandomBelow random = secureBelow;
    };

    HandleClaimer(Field field, Ops ops, QObject* parent = nullptr);
    ~HandleClaimer() override;

    const std::string& status() const { return status_; }
    const std::optional<std::string>& suggestion() const { return suggestion_; }
    bool claiming() const { return claiming_; }
    bool slow() const { return slow_; }
    bool waitingForTor() const { return waitingForTor_; }
    // The field's text trimmed and in lower case.
    std::string typed() const;
    bool free() const { return status_ == "free"; }

    void onTyped(const std::string& text);
    void useSuggestion();
    // "ok", a text beginning "error: ", or nothing when no claim was made.
    QCoro::Task<std::optional<std::string>> claim(std::string bio = {});
    void reset();
    void dispose();
    // The owner calls this on every change of the Tor services.
    void servicesMoved();

    static constexpr Millis kTypingPause{500};
    static constexpr Millis kSlowAfter{10'000};

signals:
    void changed();

private:
    QCoro::Task<std::string> ask(std::string handle);
    QCoro::Task<void> checkTyped(std::string handle);
    QCoro::Task<void> suggest(std::string handle);
    void startAsking();
    void notify();

    Field field_;
    Ops ops_;
    std::string status_;
    std::optional<std::string> suggestion_;
    bool claiming_ = false, slow_ = false, disposed_ = false, waitingForTor_ = false, servicesSeen_ = false;
    Timer typingTimer_, askingTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// After 2 to 8 s, the answer of a claim that never left the device.
QCoro::Task<std::string> unreached(const RandomBelow& random = secureBelow);

}  // namespace zenfa
