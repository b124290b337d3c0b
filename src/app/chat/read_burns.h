// The burn-after-reading tracker of one open chat: it lights the clocks of
// the rows the user has really seen. A row counts as seen when it is at least
// half in view while the page is shown; a touch lights it at once. One uid is
// never asked twice at once, and a failed light waits 2 s x 2^k (k failures
// in a row, at most 5), at most 60 s, before the next try.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>

namespace zenfa {

class SeenJob;
class SeenTimers;

class ReadBurns {
public:
    using Lit = std::map<std::string, std::int64_t>;
    struct Ports {
        // Asked before a touched row is lit: not locked, not a quiet container.
        std::function<bool()> mayLight = [] { return true; };
        // Asked before each look: the page is in front and on top.
        std::function<bool()> shown = [] { return true; };
        // The uids that still need lighting, in row order.
        std::function<std::vector<std::string>()> openUids = [] { return std::vector<std::string>(); };
        // Of these, the ones whose built rows are at least half in view.
        std::function<std::set<std::string>(const std::vector<std::string>& uids)> inView =
            [](const std::vector<std::string>&) { return std::set<std::string>(); };
        // Starts the clocks; answers each lit uid's burn moment.
        std::function<QCoro::Task<Lit>(std::vector<std::string> uids)> light;
    };

    explicit ReadBurns(Ports ports);
    ~ReadBurns();

    // Looks for rows now in view and lights them.
    void look();
    // The user touched the row: it lights at once when it waits open.
    void touched(const std::string& uid);
    // Keeps a beat on the page's timers: every 500 ms while rows are open,
    // later while a back-off pause runs, asleep when nothing is open.
    void keepTime(SeenTimers& timers);
    void dispose();

    bool inFlight(const std::string& uid) const { return flight_.contains(uid); }
    int failures() const { return failures_; }
    // Steady ms before which no light is tried (0: none).
    std::int64_t retryAt() const { return retryAt_; }

    static std::int64_t backOffMs(int failures);

private:
    void check();
    std::vector<std::string> openNow() const;
    QCoro::Task<> lightNow(std::vector<std::string> uids);

    Ports ports_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::set<std::string> flight_, done_;
    int failures_ = 0;
    std::int64_t retryAt_ = 0;
    bool disposed_ = false;
    SeenJob* beat_ = nullptr;
};

}  // namespace zenfa
