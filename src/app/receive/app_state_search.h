// The background fill of the message search index: older messages of the
// everyday database (from the start) and of the open vault are indexed in
// batches, and the sum of both fills is published for the search screen.
#pragma once

#include <functional>

#include <QCoroTask>
#include <QObject>

#include "app/db/rows/search_rows.h"

namespace zenfa {

class VeskDb;

class AppStateSearch : public QObject {
    Q_OBJECT
public:
    AppStateSearch() = default;

    // The everyday database, the open vault (none when shut), whether the
    // live container is quiet, and whether a wipe has begun.
    std::function<VeskDb*()> everyday = [] { return static_cast<VeskDb*>(nullptr); };
    std::function<VeskDb*()> openVault = [] { return static_cast<VeskDb*>(nullptr); };
    std::function<bool()> quiet = [] { return false; };
    std::function<bool()> wipeBegun = [] { return false; };

    // Fills `vault` (the open vault's database) or, without one, the everyday
    // database, one batch at a time with 60 ms between batches.
    QCoro::Task<void> fillSearch(VeskDb* vault = nullptr);
    // Publishes the sum again (after the vault side was forgotten).
    void showFill();
    SearchFill searchFill() const { return shown_; }
    SearchFill shownSearchFill(SearchFill progress) const { return quiet() ? SearchFill{} : progress; }

signals:
    void searchFillChanged();

private:
    SearchFill everyday_, vault_, shown_;
};

}  // namespace zenfa
