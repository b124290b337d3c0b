// The bars and the banner of the conversation page that tell where the chat
// stands: the answer to an incoming request, the lock of a request that
// waits for the peer, the blocked contact, and the "Message request" card
// above the thread. They hold no state; the page makes them anew whenever
// what they show changes.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QStringList>

#include "widgets/kit/bar_controls.h"

namespace zenfa {

namespace kit {
class KitText;
}

// Block / Decline / Accept under the lines that say what accepting means.
// With voucher names the first line tells who introduced the peer and the
// media line is left out.
class AcceptRequestBar : public kit::RuledBar {
public:
    AcceptRequestBar(std::optional<QString> names, std::function<void()> onAccept, std::function<void()> onDecline,
                     std::function<void()> onBlock, QWidget* parent = nullptr);
    QStringList lines() const;
    kit::BarButton* blockButton() const { return block_; }
    kit::BarButton* declineButton() const { return decline_; }
    kit::BarButton* acceptButton() const { return accept_; }

private:
    std::vector<kit::KitText*> lines_;
    kit::BarButton *block_ = nullptr, *decline_ = nullptr, *accept_ = nullptr;
};

// An icon and a line (by default the wait for the peer's accept), and a
// full-width button only when both its text and its action are given.
class RequestLockBar : public kit::RuledBar {
public:
    RequestLockBar(std::optional<QString> line, const QStringList& icon, std::optional<QString> button = {},
                   std::function<void()> onButton = {}, QWidget* parent = nullptr);
    QString line() const;
    kit::BarButton* button() const { return button_; }

private:
    kit::KitText* line_ = nullptr;
    kit::BarButton* button_ = nullptr;
};

// "You blocked this contact" with its Unblock.
class BlockedBar : public kit::RuledBar {
public:
    explicit BlockedBar(std::function<void()> onUnblock, QWidget* parent = nullptr);
    QString line() const;
    kit::TextButton* unblockButton() const { return unblock_; }

private:
    kit::KitText* line_ = nullptr;
    kit::TextButton* unblock_ = nullptr;
};

// The card over the thread while the user's request waits: the title row,
// why, and (not when compact) the line about media waiting too.
class RequestBanner : public kit::TintCard {
public:
    RequestBanner(bool compact, bool mediaWaits, QWidget* parent = nullptr);
    QStringList lines() const;

private:
    std::vector<kit::KitText*> lines_;
};

}  // namespace zenfa
