#include "app/receive/app_state_search.h"

#include "app/db/vesk_db.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

void AppStateSearch::showFill() {
    const SearchFill vault = openVault() ? vault_ : SearchFill{};
    shown_ = {everyday_.at + vault.at, everyday_.to + vault.to};
    emit searchFillChanged();
}

QCoro::Task<void> AppStateSearch::fillSearch(VeskDb* vault) {
    VeskDb* target = vault ? vault : everyday();
    if (!target) co_return;
    try {
        while (!wipeBegun()) {
            if (vault && openVault() != vault) co_return;
            const SearchFill step = co_await target->fillSearchIndex();
            if (!vault) everyday_ = step;
            else if (openVault() == vault) vault_ = step;
            showFill();
            if (step.at >= step.to) co_return;
            co_await sleepFor(Millis(60));
        }
    } catch (const std::exception& e) {
        if (!vault || openVault() == vault) trace(std::string("search fill stopped: ") + e.what());
    }
}

}  // namespace zenfa
