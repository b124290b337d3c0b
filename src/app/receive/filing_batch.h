// Filing a polled batch of frames in one write transaction per database (the
// live one and, while it is open, the vault's), each frame in a savepoint of
// its own. The disks' syncs are paid once per batch instead of several times
// per frame; a frame that fails rolls back only what it wrote itself, and the
// frames before and after it stay filed. The engine is told a frame was
// filed only after `commit`; nothing is durable before it unless other
// callers of a database had to wait for the batch and were let in between
// two frames.
#pragma once

#include <memory>
#include <vector>

#include <QCoroTask>

#include "app/receive/receive_wiring.h"

namespace zenfa {

class HeldTransaction;

class FilingBatch {
public:
    FilingBatch();
    ~FilingBatch();
    FilingBatch(const FilingBatch&) = delete;
    FilingBatch& operator=(const FilingBatch&) = delete;

    // Opens the transactions; a database that cannot be opened now is
    // written to row by row, as without a batch.
    QCoro::Task<void> begin(ReceiveDbs dbs);
    // Around one frame. A database that was closed or reopened since the
    // batch began has its part committed at the next step and leaves it.
    // When callers of a database wait for the batch's turn, what the batch
    // holds is committed, they go first, and a new transaction begins.
    QCoro::Task<void> beginFrame();
    void keepFrame();
    void dropFrame();
    // Commits the vault's part first and the live one last, so that a frame
    // is never marked seen while its content is not kept. False when a part
    // could not be committed (its frames were rolled back and must come again).
    bool commit();

private:
    struct Part;
    QCoro::Task<void> letOthersIn();
    std::vector<std::unique_ptr<Part>> parts_;
};

}  // namespace zenfa
