// The developer chat as the conversation page sees it: whether it has been
// started, under which name the user writes, and the one start that every
// send of the page waits for. Before its first message the user picks the
// everyday identity or an anonymous name made for this chat only; the start
// checks the developer's pinned key and begins the chat's lane. A start that
// fails leaves the choice open, and the next send tries again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include <QObject>
#include <QCoroTask>

#include "app/db/rows/row_value.h"
#include "app/session/completer.h"

namespace zenfa {

class VeskDb;

// The outcome of a start: started, the developer's key could not be
// checked, the developer's card asks for a newer app, anything else.
enum class DevStart { ok, keyFailed, needsUpdate, none };

// Raised by a start or a seal of the developer chat.
struct DevCardOld : std::runtime_error {
    DevCardOld() : std::runtime_error("dev: the card needs a newer app") {}
};
struct DevKeyCheckFailed : std::runtime_error {
    DevKeyCheckFailed() : std::runtime_error("dev: the key check failed") {}
};
enum class DevRefusal { keyCheck, other };
struct DevSealRefused : std::runtime_error {
    explicit DevSealRefused(DevRefusal why) : std::runtime_error("dev: seal refused"), reason(why) {}
    DevRefusal reason;
};
// Whether an error of a start or a seal is the failed check of the developer's key.
bool devKeyCheckError(std::exception_ptr e);

enum class DevKeyStatus { current, previous, retired };

// The developer chat's line of the chat lists.
struct DevRow {
    std::string chatId;
    bool started = false;
    bool anon = false;
    // Anonymous, and this device holds no key of that name.
    bool nameless = false;
    DevKeyStatus keyStatus = DevKeyStatus::current;
    bool muted = false, pinned = false, archived = false;
    bool operator==(const DevRow&) const = default;
};
// The line from the row the application state keeps; none without a chat id.
std::optional<DevRow> devRowOf(const std::optional<RowMap>& row);

// The stored developer chat.
enum class DevState { fresh, everyday, anon, gone };
struct DevChatRow {
    DevState state = DevState::fresh;
    std::string keyId;
    // The anonymous name's key-agreement private key; "" when this device has none.
    std::string anonXPriv;
    std::int64_t createdAt = 0;
};
std::optional<DevChatRow> devChatRowOf(const RowMap& row);
// The developer chat row of a database; none when there is none.
QCoro::Task<std::optional<DevChatRow>> loadDevChat(VeskDb& db);

// The openings for which the anonymous name was chosen before their start,
// by opening key; they outlive the pages, and go when the chat is deleted.
std::set<std::string>& devChosen();
void forgetDevChoices();

class DevOpening : public QObject {
    Q_OBJECT
public:
    using Begin = std::function<QCoro::Task<DevStart>(bool anon)>;
    // `key` is the container id, "|" and the peer id. Not started, the
    // choice is the one kept for the key.
    DevOpening(bool anon, Begin begin, std::string key, bool started, QObject* parent = nullptr);
    ~DevOpening() override;

    const std::string& key() const { return key_; }
    bool started() const { return started_; }
    bool anon() const { return anon_; }
    bool pending() const { return pending_.has_value(); }

    // The chat was started elsewhere, with that choice.
    void sync(bool anon);
    // Starts the chat once: every caller meanwhile waits for the same start.
    QCoro::Task<DevStart> ensure();
    // Changes the choice; refused once started, while a start runs, or when unchanged.
    bool choose(bool anon);

signals:
    void changed();

private:
    struct Pending {
        Completer done;
        std::shared_ptr<DevStart> outcome;
    };
    QCoro::Task<DevStart> runStart(Pending p);

    Begin begin_;
    std::string key_;
    bool started_ = false, anon_ = false;
    std::optional<Pending> pending_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zenfa
