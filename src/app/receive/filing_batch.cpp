#include "app/receive/filing_batch.h"

#include "app/db/rows/row_sql.h"
#include "app/db/vesk_db.h"
#include "core/runtime/trace.h"

namespace zenfa {

struct FilingBatch::Part {
    VeskDb* db = nullptr;
    std::unique_ptr<HeldTransaction> tx;
    bool failed = false;
};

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
            part->tx = std::make_unique<HeldTransaction>(handle);
            parts_.push_back(std::move(part));
        } catch (const std::exception& e) {
            trace("batch: a database not held (" + exceptionTypeName(e) + ")");
        }
    }
}

QCoro::Task<void> FilingBatch::beginFrame() {
    for (auto& part : parts_) {
        if (!part->tx) continue;
        DbHandle now;
        try {
            // Waits while another task has the database to itself (a copy).
            auto opening = part->db->open();
            now = co_await std::move(opening);
        } catch (...) {
        }
        if (now != part->tx->connection()) {
            // Closed or reopened under the batch: what it holds is kept now.
            try {
                part->tx->commit();
            } catch (const std::exception& e) {
                part->failed = true;
                trace("batch: a closed database's part not kept (" + exceptionTypeName(e) + ")");
            }
            part->tx.reset();
            continue;
        }
        part->tx->beginStep();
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
            part->tx.reset();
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
        if (part->tx) {
            try {
                part->tx->commit();
            } catch (const std::exception& e) {
                part->failed = true;
                trace("batch: not committed (" + exceptionTypeName(e) + ")");
            }
            part->tx.reset();
        }
        if (part->failed) kept = false;
    }
    parts_.clear();
    return kept;
}

}  // namespace zenfa
