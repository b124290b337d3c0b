#include "app/chat/dev_opening.h"

#include "app/db/rows/row_sql.h"
#include "app/db/vesk_db.h"

namespace zenfa {

bool devKeyCheckError(std::exception_ptr e) {
    if (!e) return false;
    try {
        std::rethrow_exception(e);
    } catch (const DevKeyCheckFailed&) {
        return true;
    } catch (const DevSealRefused& refused) {
        return refused.reason == DevRefusal::keyCheck;
    } catch (...) {
    }
    return false;
}

std::optional<DevRow> devRowOf(const std::optional<RowMap>& row) {
    if (!row) return std::nullopt;
    DevRow d;
    d.chatId = rowTextOr(*row, "chat_id");
    if (d.chatId.empty()) return std::nullopt;
    d.started = rowFlag(*row, "started");
    d.anon = rowFlag(*row, "anon");
    d.nameless = rowFlag(*row, "nameless");
    const std::string status = rowTextOr(*row, "key_status");
    d.keyStatus = status == "retired"    ? DevKeyStatus::retired
                  : status == "previous" ? DevKeyStatus::previous
                                         : DevKeyStatus::current;
    d.muted = rowFlag(*row, "muted");
    d.pinned = rowFlag(*row, "pinned");
    d.archived = rowFlag(*row, "archived");
    return d;
}

std::optional<DevChatRow> devChatRowOf(const RowMap& row) {
    DevChatRow d;
    const std::string state = rowTextOr(row, "state");
    if (state == "fresh") d.state = DevState::fresh;
    else if (state == "everyday") d.state = DevState::everyday;
    else if (state == "anon") d.state = DevState::anon;
    else if (state == "gone") d.state = DevState::gone;
    else return std::nullopt;
    d.keyId = rowTextOr(row, "key_id");
    d.anonXPriv = rowTextOr(row, "anon_x_priv");
    d.createdAt = rowInt(row, "created_at");
    return d;
}

QCoro::Task<std::optional<DevChatRow>> loadDevChat(VeskDb& db) {
    auto opening = db.open();
    RowSql sql(co_await std::move(opening));
    const std::optional<RowMap> row =
        sql.one("SELECT state, key_id, anon_x_priv, created_at FROM devchat WHERE k = 1 LIMIT 1");
    if (!row) co_return std::nullopt;
    co_return devChatRowOf(*row);
}

std::set<std::string>& devChosen() {
    static std::set<std::string> chosen;
    return chosen;
}

void forgetDevChoices() { devChosen().clear(); }

DevOpening::DevOpening(bool anon, Begin begin, std::string key, bool started, QObject* parent)
    : QObject(parent), begin_(std::move(begin)), key_(std::move(key)), started_(started) {
    anon_ = started ? anon : devChosen().contains(key_);
}

DevOpening::~DevOpening() { *alive_ = false; }

void DevOpening::sync(bool anon) {
    if (started_) return;
    started_ = true;
    anon_ = anon;
    devChosen().erase(key_);
    emit changed();
}

QCoro::Task<DevStart> DevOpening::ensure() {
    if (started_) co_return DevStart::ok;
    if (pending_) {
        const Pending p = *pending_;
        co_await p.done;
        co_return *p.outcome;
    }
    Pending p{Completer(), std::make_shared<DevStart>(DevStart::none)};
    pending_ = p;
    emit changed();
    auto starting = runStart(p);
    co_return co_await std::move(starting);
}

QCoro::Task<DevStart> DevOpening::runStart(Pending p) {
    auto alive = alive_;
    DevStart outcome = DevStart::none;
    try {
        if (!begin_) throw std::runtime_error("dev: no start here");
        auto beginning = begin_(anon_);
        outcome = co_await std::move(beginning);
    } catch (const DevCardOld&) {
        outcome = DevStart::needsUpdate;
    } catch (...) {
        outcome = devKeyCheckError(std::current_exception()) ? DevStart::keyFailed : DevStart::none;
    }
    *p.outcome = outcome;
    if (*alive) {
        pending_.reset();
        if (outcome == DevStart::ok) {
            started_ = true;
            devChosen().erase(key_);
        }
    }
    // The waiters go on before the notice, each with the same outcome.
    p.done.complete();
    if (*alive) emit changed();
    co_return outcome;
}

bool DevOpening::choose(bool anon) {
    if (started_ || pending_ || anon == anon_) return false;
    anon_ = anon;
    if (anon) devChosen().insert(key_);
    else devChosen().erase(key_);
    emit changed();
    return true;
}

}  // namespace zenfa
