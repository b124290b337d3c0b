// A container database in a fresh folder for the row-group tests, with the
// test clock installed, and helpers to run row operations to their end.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QCoroTask>

#include "app/db/vesk_db.h"
#include "core/fs/file_work.h"
#include "core/runtime/clock.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa::test {

// Waits until the shredding that row operations hand to workers has ended.
inline void awaitShreds() {
    ASSERT_TRUE(spinUntil([] { return shredsUnderWay() == 0; })) << "shredding did not end";
}

// Runs a row operation to its end on the main thread's loop, and then the
// shredding it handed to workers; its error, if any, is thrown here.
template <typename T>
T run(QCoro::Task<T>&& task) {
    struct AfterShreds {
        ~AfterShreds() { awaitShreds(); }
    } after;
    return runTask(std::move(task));
}
class RowsTest : public ::testing::Test {
protected:
    RowsTest();
    ~RowsTest() override;

    VeskDb& db() { return *db_; }
    // A new database object on the same file (a vault object cannot open
    // again once closed).
    void reopen();
    sql::Connection& conn();
    // One statement straight on the connection.
    void exec(const std::string& text, const sql::Params& params = {});
    sql::Value value(const std::string& text, const sql::Params& params = {});
    std::int64_t count(const std::string& table, const std::string& where = "1", const sql::Params& params = {});
    std::int64_t now() const { return clock_.nowMs(); }
    void advance(std::int64_t ms) { clock_.advance(Millis(ms)); }

    void addContact(const std::string& id, int accepted = 1, int blocked = 0);
    void addGroup(const std::string& id, bool ended = false);
    void addFetch(const std::string& uid, const std::string& sender, std::optional<std::string> group = std::nullopt);
    void addOwed(const std::string& uid, const std::string& group);
    // A plain message row; answers its id.
    std::int64_t addMessage(const std::string& peer, const std::string& direction, const std::string& text,
                            std::optional<std::string> uid = std::nullopt,
                            std::optional<std::string> group = std::nullopt,
                            std::optional<std::int64_t> sentAt = std::nullopt);

    TempFolder folder_;
    TestClock clock_;
    ScopedClock scoped_{clock_};
    std::unique_ptr<VeskDb> db_;
};

}  // namespace zenfa::test
