// The writer turn of a connection that a holder keeps one transaction open on
// across awaits (a filing pass with a savepoint per frame).
//
// While the holder waits on work that never touches the database (inside an
// `Away` scope: a frame waiting on its decryption worker), any other caller
// of the database waits too; what it wrote would otherwise land in the
// holder's savepoint and be rolled back or kept with it. A waiting caller goes
// on when the holder lets it in between two steps (`letOthersIn`, with no
// transaction open) or gives the turn back. A caller that has waited
// `kMostWaitMs` goes on anyway, with a note: a holder that itself waits on
// the waiter's work never stalls for good. Main thread only.
#pragma once

#include <QCoroTask>

#include "core/sql/connection.h"

namespace zenfa {

class WriterTurn {
public:
    static constexpr int kMostWaitMs = 2'000;

    // Takes the turn of `connection` (at most one holder per connection).
    explicit WriterTurn(sql::Connection& connection);
    // Gives it back; the waiting callers go on.
    ~WriterTurn();
    WriterTurn(const WriterTurn&) = delete;
    WriterTurn& operator=(const WriterTurn&) = delete;

    bool othersWaiting() const;
    // Lets the waiting callers go on and takes the turn back once they ran
    // to their first wait. The holder keeps no transaction open meanwhile.
    QCoro::Task<void> letOthersIn();

    // The holders of every turn are away while one lives.
    class Away {
    public:
        Away();
        ~Away();
        Away(const Away&) = delete;
        Away& operator=(const Away&) = delete;
    };

    // Whether a caller of `connection` has to wait now.
    static bool blocks(const sql::Connection& connection);
    // Waits until `blocks` no longer holds for this caller.
    static QCoro::Task<void> wait(const sql::Connection& connection);

private:
    const sql::Connection* connection_;
};

}  // namespace zenfa
