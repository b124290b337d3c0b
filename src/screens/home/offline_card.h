// Two status cards of the chats tab: the offline card (Tor has not connected
// for five minutes or more while the device has a network) with its
// reconnect or restart answer, and the linked-chats card (the phone's chats
// are still coming). Each keeps a 1-pixel placeholder while hidden.
#pragma once

#include <cstdint>
#include <functional>

#include <QString>

#include "widgets/kit/home_card.h"

namespace zenfa::kit {
class CardAction;
}

namespace zenfa::home {

// Where the reconnect valve is: working or cooling down (the answer waits),
// at the restart stage, or ready for a reconnect.
enum class ValveStage { ready, working, cooling, restart };

struct OfflineInputs {
    std::int64_t offlineSecs = 0;  // how long the route has looked offline
    bool deviceOnline = true;
    bool captiveWait = false;
    bool quiet = false;
    ValveStage stage = ValveStage::ready;
};

struct OfflineLook {
    bool shown = false;
    QString title, body, action;
    bool actionLive = true;  // false while the valve works or cools down
};
// How long the link has been down, as the card says it.
QString offlineDuration(std::int64_t secs);
OfflineLook offlineCardLook(const OfflineInputs& in);

class OfflineCard : public kit::HomeCard {
public:
    struct Actions {
        std::function<void()> reconnect, restart, whatIsWrong;
    };
    explicit OfflineCard(Actions actions, QWidget* parent = nullptr);
    void setInputs(const OfflineInputs& in);
    const OfflineLook& look() const { return look_; }
    kit::CardAction* firstAction() const { return first_; }

private:
    Actions actions_;
    OfflineLook look_;
    ValveStage stage_ = ValveStage::ready;
    kit::CardAction* first_;
};

class LinkedComingCard : public kit::HomeCard {
public:
    explicit LinkedComingCard(QWidget* parent = nullptr);
    void setComing(bool coming) { setShown(coming); }
};

}  // namespace zenfa::home
