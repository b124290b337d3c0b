// Statements over one SQLCipher connection for the row groups.
#include "app/db/rows/row_sql.h"

#include <map>

namespace zenfa {

namespace {

// Work waiting for the commit of the outermost transaction, per connection.
std::map<sql::Connection*, std::vector<std::function<void()>>>& pendingWork() {
    static std::map<sql::Connection*, std::vector<std::function<void()>>> map;
    return map;
}

sql::Params toParams(const Params& params) {
    sql::Params out;
    out.reserve(params.size());
    for (const auto& v : params)
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) out.emplace_back();
                else out.emplace_back(x);
            },
            v);
    return out;
}

RowMap toRowMap(const sql::Row& row) {
    RowMap out;
    for (const auto& [name, value] : row.columns()) out.emplace(name, value.data());
    return out;
}

}  // namespace

RowSql::RowSql(std::shared_ptr<sql::Connection> connection) : conn_(std::move(connection)) {}

RowList RowSql::query(std::string_view text, const Params& params) {
    RowList out;
    for (const auto& row : conn_->query(text, toParams(params))) out.push_back(toRowMap(row));
    return out;
}

std::optional<RowMap> RowSql::one(std::string_view text, const Params& params) {
    auto row = conn_->queryOne(text, toParams(params));
    if (!row) return std::nullopt;
    return toRowMap(*row);
}

RowValue RowSql::scalar(std::string_view text, const Params& params) {
    return conn_->scalar(text, toParams(params)).data();
}

std::set<std::string> RowSql::texts(std::string_view text, const Params& params) {
    std::set<std::string> out;
    for (const auto& row : query(text, params))
        if (!row.empty()) out.insert(rowTextOr(row, row.begin()->first));
    return out;
}

std::int64_t RowSql::exec(std::string_view text, const Params& params) {
    conn_->execute(text, toParams(params));
    return conn_->changes();
}

std::int64_t RowSql::lastId() const { return conn_->lastInsertRowid(); }

bool RowSql::inTransaction() const { return conn_->inTransaction(); }

void RowSql::transaction(const std::function<void()>& work) {
    bool outer = !conn_->inTransaction();
    auto& pending = pendingWork()[conn_.get()];
    std::size_t queuedBefore = pending.size();
    try {
        sql::Transaction tx = conn_->begin(sql::TxKind::Immediate);
        work();
        tx.commit();
    } catch (...) {
        if (outer) pendingWork().erase(conn_.get());
        else pendingWork()[conn_.get()].resize(queuedBefore);
        throw;
    }
    if (!outer) return;
    auto after = std::move(pendingWork()[conn_.get()]);
    pendingWork().erase(conn_.get());
    for (auto& step : after) step();
}

void RowSql::afterCommit(std::function<void()> work) {
    if (!conn_->inTransaction()) {
        work();
        return;
    }
    pendingWork()[conn_.get()].push_back(std::move(work));
}

std::string RowSql::marks(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
    return out;
}

HeldTransaction::HeldTransaction(std::shared_ptr<sql::Connection> connection) : conn_(std::move(connection)) {
    const bool outer = !conn_->inTransaction();
    outer_.emplace(conn_->begin(sql::TxKind::Immediate));
    if (outer) pendingWork().erase(conn_.get());
}

HeldTransaction::~HeldTransaction() {
    if (!outer_) return;
    try {
        step_.reset();
        outer_.reset();
    } catch (...) {
    }
    if (!conn_->inTransaction()) pendingWork().erase(conn_.get());
}

void HeldTransaction::beginStep() {
    if (step_) keepStep();
    queuedAtStep_ = pendingWork()[conn_.get()].size();
    step_.emplace(conn_->begin(sql::TxKind::Immediate));
}

void HeldTransaction::keepStep() {
    if (!step_) return;
    sql::Transaction step = std::move(*step_);
    step_.reset();
    step.commit();
}

void HeldTransaction::dropStep() {
    if (!step_) return;
    sql::Transaction step = std::move(*step_);
    step_.reset();
    step.rollback();
    auto& pending = pendingWork()[conn_.get()];
    if (pending.size() > queuedAtStep_) pending.resize(queuedAtStep_);
}

void HeldTransaction::commit() {
    keepStep();
    if (!outer_) return;
    sql::Transaction outer = std::move(*outer_);
    outer_.reset();
    outer.commit();
    if (conn_->inTransaction()) return;
    auto after = std::move(pendingWork()[conn_.get()]);
    pendingWork().erase(conn_.get());
    for (auto& work : after) work();
}

}  // namespace zenfa
