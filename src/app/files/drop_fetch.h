// The fetch rows of file drops (`file_fetches`) and the drop ids seen
// (`file_seen`) in the database that holds the chat. Row operations run on
// the main thread and pass database errors to the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/db/rows/row_value.h"

namespace zenfa {

class VeskDb;

// The stored fetch states.
enum FetchState : std::int64_t {
    kFetchQueued = 0,   // fetch at the next pass; the message is not filed yet
    kFetchFetched = 1,  // the file came whole; still to be sealed and filed
    kFetchMissed = 2,   // the file will not come; file the message without it
    kFetchFiled = 3,    // the file is in place; only "got" remains
    kFetchAsks = 4,     // filed with a waiting placeholder; the user decides
    kFetchComing = 5,   // fetch at the next pass into the filed message
    kFetchPaused = 6,   // paused by the user
};

struct DropFetch {
    std::string msgUid;
    std::string sender;
    std::optional<std::string> groupId;
    std::string wire;
    bool backPair = false;
    std::int64_t size = 0;
    std::string path;
    std::int64_t state = 0;
    std::int64_t tries = 0;
    std::int64_t nextAt = 0;
    std::int64_t at = 0;

    static DropFetch fromRow(const RowMap& row);
    DropFetch withPath(std::string newPath) const {
        DropFetch copy = *this;
        copy.path = std::move(newPath);
        return copy;
    }
};

// False when a row for the uid exists already.
QCoro::Task<bool> noteFetch(VeskDb& db, DropFetch row);
QCoro::Task<std::optional<DropFetch>> fetchOf(VeskDb& db, std::string msgUid);
// Rows due at `now` (next_at at or before it), oldest first.
QCoro::Task<std::vector<DropFetch>> dueFetches(VeskDb& db, std::int64_t now);
QCoro::Task<std::vector<DropFetch>> allFetches(VeskDb& db);
// Rows in state 4 or more.
QCoro::Task<std::vector<DropFetch>> filedFetches(VeskDb& db);
// Sets the state; the row is due again at once.
QCoro::Task<void> fetchState(VeskDb& db, std::string msgUid, std::int64_t state);
// Stores the failed tries and puts the next attempt off by the retry delay.
QCoro::Task<void> fetchTried(VeskDb& db, std::string msgUid, std::int64_t tries, std::int64_t now);
QCoro::Task<void> fetchPath(VeskDb& db, std::string msgUid, std::string path);
QCoro::Task<void> dropFetchRow(VeskDb& db, std::string msgUid);
QCoro::Task<std::int64_t> fetchesFrom(VeskDb& db, std::string sender, std::string exceptUid);
// Notes a drop id as seen now and forgets those seen more than 8 days ago.
QCoro::Task<void> noteSeen(VeskDb& db, std::string fileId, std::int64_t now);
// "a file already here", "too many coming", or none.
QCoro::Task<std::optional<std::string>> fetchRefused(VeskDb& db, std::string fileId);

}  // namespace zenfa
