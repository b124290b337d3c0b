// The requests page: the people who wrote, knocked or were introduced but are
// not contacts yet, one card each with its answers Accept, Decline and Block.
// The page rereads the inbox after every change of the state (changes closer
// than 250 ms apart make one read, and a read asked for while one runs makes
// exactly one more after it). Cards of new requests grow in; cards of
// requests gone elsewhere stay a moment and take no taps.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/db/rows/row_value.h"
#include "screens/home/request_card.h"
#include "screens/home/row_set.h"

class QScrollArea;
class QVBoxLayout;

namespace zenfa {
class AppState;
class NavStack;
class Session;
}  // namespace zenfa

namespace zenfa::home {

// Who vouched for a request.
struct Introducer {
    std::string text;  // "Introduced by …"
    std::string voucherId;
    std::optional<std::int64_t> avatar;
    bool verified = false;
    bool operator==(const Introducer&) const = default;
};

// The line under a request: its last message (its media held back while
// nobody vouched), or the wish to connect when it has none.
std::string requestLineOf(const RowList& messages, bool vouched);
// Nothing without vouches; verified only for one verified voucher.
std::optional<Introducer> introducerOf(const RowList& vouches);
// The warning of a stored shield row; nothing when dismissed, unreadable or
// without a finding that has a noticed text.
std::optional<ShieldFlag> shieldFlagOf(const std::optional<RowMap>& row);

// One read of the inbox and everything its cards show.
struct RequestsRead {
    RowList rows;
    std::map<std::string, std::string> lines;
    std::map<std::string, Introducer> introducers;
    std::map<std::string, ShieldFlag> shields;
};
QCoro::Task<RequestsRead> readRequests(std::shared_ptr<const Session> session);

// What answering a request does beyond the rows of the session; the contacts
// pipeline fills these. Unset ones are skipped.
struct RequestsHooks {
    std::function<QCoro::Task<RequestsRead>()> read;  // unset: the current session's inbox
    std::function<QCoro::Task<>(std::string)> accept, afterAccept, decline, block, clearUnread, dismissShield;
    std::function<QCoro::Task<>()> refreshContacts;
    std::function<bool()> locked;
};
RequestsHooks& requestsHooks();

// Builds the conversation page of a request row; replaceable.
using RequestChatRoute = std::function<QWidget*(const RowMap& row)>;
RequestChatRoute& requestChatRoute();
QWidget* defaultRequestChat(const RowMap& row);

class RequestsScreen : public QWidget {
public:
    explicit RequestsScreen(AppState* state, QWidget* parent = nullptr);
    ~RequestsScreen() override;

    // Runs reads until no further one was asked for.
    QCoro::Task<> load();
    QCoro::Task<> accept(std::string id);
    QCoro::Task<> decline(std::string id);
    void block(const std::string& id);
    QCoro::Task<> open(RowMap row);
    QCoro::Task<> dismissShield(std::string id);

    bool firstReadDone() const { return !firstRead_; }
    std::int64_t requestCount() const { return count_; }
    const RowSet<RowMap>& rows() const { return rows_; }
    const std::map<std::string, std::string>& lines() const { return lines_; }
    const std::map<std::string, Introducer>& introducers() const { return introducers_; }
    const std::map<std::string, ShieldFlag>& shields() const { return shields_; }
    bool busy(const std::string& id) const { return busy_.count(id) > 0; }
    RequestCard* cardOf(const std::string& id) const;
    bool showsEmpty() const;
    // The mounted requests pages, oldest first.
    static const std::vector<RequestsScreen*>& openPages();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QCoro::Task<> readOnce();
    void changed();
    void redraw();
    void focusCard(int delta);

    AppState* state_;
    RowSet<RowMap> rows_;
    bool firstRead_ = true;
    std::int64_t count_ = 0;
    std::map<std::string, std::string> lines_;
    std::map<std::string, Introducer> introducers_;
    std::map<std::string, ShieldFlag> shields_;
    std::set<std::string> busy_;
    bool loading_ = false;
    bool readAgain_ = false;
    QTimer changeTimer_;
    QScrollArea* scroll_;
    QWidget* cards_;
    QVBoxLayout* cardColumn_;
    QWidget* empty_;
    int focused_ = -1;
    QPointer<RequestCard> focusedCard_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Pops `stack` back to a requests page already on it; true when it did.
bool backToRequests(NavStack* stack);

}  // namespace zenfa::home
