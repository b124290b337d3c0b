// The drafts of one-to-one chats as the conversation page keeps them: held
// in memory per container and chat, written to the chat's database 400 ms
// after the last change (at once on `writeNow`), read back from it when the
// page opens, and forgotten when a timed draft's time has passed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QCoroTask>

#include "app/db/rows/draft_rows.h"
#include "core/runtime/clock.h"

namespace zenfa {

class Session;

// Joins a kept draft and words handed in from elsewhere without repeating them.
std::string composerWith(const std::string& body, const std::string& extra);

class ChatDrafts {
public:
    // The one store of the run; main thread only.
    static ChatDrafts& shared();

    // The held draft of the chat (`key` is the chat key: container and chat);
    // none for a timed draft whose time has passed, which is forgotten.
    std::optional<Draft> held(const std::string& key);
    bool holds(const std::string& key) const { return held_.contains(key); }

    // The stored draft; `read` is false when the database could not be read.
    struct Kept {
        std::optional<Draft> draft;
        bool read = false;
    };
    QCoro::Task<Kept> readKept(std::shared_ptr<const Session> view, std::string peer, std::string key);

    // A changed composer: a blank body drops the draft; without `clock` an
    // unchanged body and reply target store nothing and an edit keeps the
    // held time and burn seconds, so typing does not restart a timed draft;
    // the draft is written 400 ms later.
    void typed(std::shared_ptr<const Session> view, const std::string& peer, const std::string& key, Draft draft,
               bool clock);
    // Writes a waiting draft now.
    QCoro::Task<> writeNow(const std::string& key);
    // Drops the held, waiting and stored draft.
    QCoro::Task<> drop(std::shared_ptr<const Session> view, std::string peer, std::string key);

    // Tests: forgets everything held.
    void reset();

private:
    struct Waiting {
        std::shared_ptr<const Session> view;
        std::string peer;
        std::unique_ptr<Timer> timer;
    };
    QCoro::Task<> write(std::string key);

    std::map<std::string, Draft> held_;
    std::map<std::string, Waiting> waiting_;
};

}  // namespace zenfa
