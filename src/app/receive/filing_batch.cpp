#include "app/receive/filing_batch.h"

#include "app/db/rows/row_sql.h"
#include "app/db/vesk_db.h"
#include "app/db/writer_turn.h"
#include "core/runtime/trace.h"

namespace zenfa {

struct FilingBatch::Part {
    VeskDb* db = nullptr;
    DbHandle connection;  // the one the batch began on
    std::unique_ptr<HeldTransaction> tx;
    // Keeps other callers out of the transaction while a frame is away.
    std::unique_ptr<WriterTurn> turn;
    bool failed = false;

    // Commits what the part holds; a failure loses the batch's frames.
    void keep() {
        try {
            tx->commit();
        } catch (const std::exception& e) {
            failed = true;
            trace("batch: a part not kept (" + exceptionTypeName(e) + ")");
        }
        tx.reset();
    }
    void leave() {
        tx.reset();
        turn.reset();
        connection.reset();
    }
};

namespace {

// The connection a database holds now; none when it cannot be opened.
QCoro::Task<DbHandle> connectionNow(VeskDb* db) {
    try {
        auto opening = db->open();
        co_return co_await std::move(opening);
    } catch (...) {
        co_return DbHandle();
    }
}

}  // namespace

FilingBatch::FilingBatch() = default;
FilingBatch::~FilingBatch() = default;

QCoro::Task<void> FilingBatch::begin(ReceiveDbs dbs) {
    // The vault first: `commit` goes through the parts in this order.
    for (VeskDb* db : {dbs.vault, dbs.live}) {
        if (!db) continue;
        try {
            auto opening = db->open();
            DbHandle handle = co_await std::move(opening);
            auto part = std::make_unique<Part>();
            part->db = db;
            part->connection = handle;
            part->tx = std::make_unique<HeldTransaction>(handle);
            part->turn = std::make_unique<WriterTurn>(*handle);
            parts_.push_back(std::move(part));
        } catch (const std::exception& e) {
            trace("batch: a database not held (" + exceptionTypeName(e) + ")");
        }
    }
}

QCoro::Task<void> FilingBatch::beginFrame() {
    bool othersWait = false;
    for (auto& part : parts_) othersWait = othersWait || (part->turn && part->turn->othersWaiting());
    if (othersWait) {
        auto lettingIn = letOthersIn();
        co_await std::move(lettingIn);
    }
    for (auto& part : parts_) {
        if (!part->tx) continue;
        // Waits while another task has the database to itself (a copy).
        auto opening = connectionNow(part->db);
        if (co_await std::move(opening) != part->connection) {
            // Closed or reopened under the batch: what it holds is kept now.
            part->keep();
            part->leave();
            continue;
        }
        part->tx->beginStep();
    }
}

QCoro::Task<void> FilingBatch::letOthersIn() {
    // What the batch filed so far is committed first, so that the callers
    // that waited write outside it; its frames are still told filed only
    // once the whole batch has been committed.
    for (auto& part : parts_)
        if (part->tx) part->keep();
    for (auto& part : parts_) {
        if (!part->turn) continue;
        auto lettingIn = part->turn->letOthersIn();
        co_await std::move(lettingIn);
    }
    for (auto& part : parts_) {
        if (!part->turn) continue;
        auto opening = connectionNow(part->db);
        const DbHandle now = co_await std::move(opening);
        if (part->failed || now != part->connection || now->inTransaction()) {
            // Lost, closed, or busy with a transaction of its own: row by row from here.
            part->leave();
            continue;
        }
        try {
            part->tx = std::make_unique<HeldTransaction>(now);
        } catch (const std::exception& e) {
            trace("batch: a part not held again (" + exceptionTypeName(e) + ")");
            part->leave();
        }
    }
}

void FilingBatch::keepFrame() {
    for (auto& part : parts_)
        if (part->tx) part->tx->keepStep();
}

void FilingBatch::dropFrame() {
    for (auto& part : parts_) {
        if (!part->tx) continue;
        try {
            part->tx->dropStep();
        } catch (const std::exception& e) {
            // The whole transaction is gone: everything of the batch comes again.
            part->failed = true;
            part->leave();
            trace("batch: rolled back whole (" + exceptionTypeName(e) + ")");
        }
    }
}

bool FilingBatch::commit() {
    bool kept = true;
    for (auto& part : parts_) {
        if (part->tx && !kept) {
            // An earlier part was lost: this one is rolled back so that its
            // frames are not marked seen without their content.
            part->tx.reset();
            part->failed = true;
        }
        if (part->tx) part->keep();
        part->leave();
        if (part->failed) kept = false;
    }
    parts_.clear();
    return kept;
}

}  // namespace zenfa
