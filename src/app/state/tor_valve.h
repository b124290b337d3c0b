// The Tor valve (when to reconnect Tor or restart the program) bound to the
// application state, and the quiet restart: the databases of the run are
// closed and the platform restarts the program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <map>
#include <string>
#include <vector>

#include <QObject>
#include <QCoroTask>

namespace zenfa {

// A database of the current run, as the quiet restart closes it.
class RunDatabase {
public:
    virtual ~RunDatabase() = default;
    virtual void close() = 0;
};

// The databases of the run in closing order: the everyday live database, the
// session's live database, and the session's vault database while the vault
// is open. Installed by the database layer; empty until then.
std::function<std::vector<RunDatabase*>()>& databasesOfRun();

// Closes each distinct database once, in order; a failure is noted and the
// next one is still closed.
void shutDatabases();

// Arms a quiet restart with the platform ("vesk/restart" "arm"); only then
// closes the databases and asks the platform to end the run ("end"), whose
// answer it passes on. A missing or failed answer is false.
QCoro::Task<bool> restartQuietly();

// True while media moves: an outgoing transfer in flight, or an incoming one
// that has progress and is not marked stalled.
bool mediaMoving(const std::set<std::string>& outgoingInFlight,
                 const std::map<std::string, double>& incomingProgress, const std::set<std::string>& stalled);

class TorValve : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<QCoro::Task<std::string>()> reconnectByHand;
        std::function<QCoro::Task<std::string>()> autoReconnect;
        std::function<QCoro::Task<>()> restart;
        std::function<bool()> restartBlocker;
        std::function<bool()> autoPassRunning;
    };
    explicit TorValve(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

    // "busy" while a reconnect runs; "resting" within 60 s after one that did
    // not fail; else the hand reconnect's answer.
    QCoro::Task<std::string> tryReconnect();
    // Nothing while busy or while restarts are blocked.
    QCoro::Task<> tryRestart();
    // An automatic reconnect when one is due: the link is down and was lost
    // more than 90 s ago, no reconnect since then still waits, the last
    // automatic try is more than 300 s ago and no automatic bridge pass runs.
    QCoro::Task<> autoTry(bool linkUp, std::optional<std::int64_t> lostAtMs);

    bool busy() const { return busy_; }
    bool restartBlocked() const { return restartHolds > 0 || callbacks_.restartBlocker(); }
    int restartHolds = 0;

signals:
    void changed();

private:
    Callbacks callbacks_;
    bool busy_ = false;
    std::optional<std::int64_t> lastReconnectMs_;
    bool lastFailed_ = false;
    std::optional<std::int64_t> lastAutoMs_;
};

// The one valve of the process, bound to the global application state.
TorValve& torValve();

}  // namespace zenfa
