// Everyone the user has blocked: blocked contacts by id and blocked identity
// keys (shown by their key number), each with a button that lifts the block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>
#include <QWidget>

#include "core/util/encoding.h"
#include "screens/identity/page_frame.h"

namespace zenfa {

// A key text read two characters at a time: a pair that is not hexadecimal
// gives 0, an odd last character is dropped.
Bytes blockedKeyBytes(const std::string& text);

class BlockedScreen : public IdentityPage {
public:
    struct Contact {
        std::string id;
        std::optional<std::string> nickname;
    };
    struct Key {
        std::int64_t at = 0;  // ms since the epoch
        std::string key;
    };
    struct Source {
        std::function<QCoro::Task<std::vector<Contact>>()> contacts;
        std::function<QCoro::Task<std::vector<Key>>()> keys;
        std::function<QCoro::Task<void>(std::string id)> unblock;
        std::function<QCoro::Task<void>(std::string key)> unblockKey;
    };
    // Keys from the current session; contacts once the contacts part gives them.
    static Source sessionSource();

    BlockedScreen(Source source, std::function<void()> close, QWidget* parent = nullptr);
    ~BlockedScreen() override;

    bool loading() const { return loading_; }
    bool showsEmpty() const { return !loading_ && contacts_.empty() && keys_.empty(); }
    bool leaving(const std::string& rowId) const { return leaving_.count(rowId) > 0; }
    QCoro::Task<void> load();
    QCoro::Task<void> unblock(std::string id);
    QCoro::Task<void> unblockKey(std::string key);

    static constexpr int kReloadDelayMs = 300;

private:
    void rebuild();
    QCoro::Task<void> lift(std::string rowId, std::string target, bool key);

    Source source_;
    bool loading_ = true;
    std::vector<Contact> contacts_;
    std::vector<Key> keys_;
    std::set<std::string> leaving_;
    QVBoxLayout* list_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zenfa
