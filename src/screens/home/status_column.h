// The column of status cards between the home head and the chats list, in
// this order: the offline strip, the automatic-bridges strip and offer, the
// bridge hints, the relay-down hint, the route merge card, the offline card,
// the keeps-stopping card, the helper-gone card, the push card, the
// notifications hint, the screenshots card, the computer backup reminder,
// the new-device notice, the history copy card and the linked-chats card.
// Each card decides from the inputs whether it shows and otherwise keeps a
// 1-pixel placeholder. What the state does not hold yet (the bridge line,
// device notices, the history copy, the valve's stage) comes through
// `statusFeeds()`; what the cards do comes through `StatusActions`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>
#include <QWidget>

#include "screens/home/offline_card.h"
#include "screens/home/status_cards.h"
#include "widgets/kit/home_card.h"

namespace zenfa {
class AppState;
namespace kit {
class CardAction;
class RouteMergedCard;
}  // namespace kit
}  // namespace zenfa

namespace zenfa::home {

enum class BridgeLineAction { none, tryAgain, getABridge, openWifi };

// The bridge line the bridges page shows.
struct BridgeLine {
    std::string title, detail;
    bool rose = false;
    BridgeLineAction action = BridgeLineAction::none;
    bool offersFast = false;
};

// A history copy from the phone: its step ("making", "copying", "whole",
// "gaps", "ended", "failed"), counts, and the copy page's words for it.
struct HistoryCopyStage {
    std::string step = "making";
    std::int64_t done = 0, all = 0, bytes = 0;
    std::string title, body, sizeText;
    bool finished() const { return step == "whole" || step == "gaps" || step == "ended" || step == "failed"; }
    double share() const { return all <= 0 ? 0.0 : std::clamp(double(done) / double(all), 0.0, 1.0); }
};

struct HistoryCopyLook {
    bool shown = false;
    QString title, body;
    std::optional<double> progress;
};
// The history copy card for a stage (none: no copy), whether its finished
// form was seen, and whether the decoy or a quiet container hides it.
HistoryCopyLook historyCopyLook(const std::optional<HistoryCopyStage>& stage, bool seen, bool hidden);

struct StatusInputs {
    bool decoy = false, quiet = false, vaultOpen = false, linked = false;
    std::optional<std::string> bridgeCard;  // "auto", "stuck", "hint", "offer"
    BridgeLine bridgeLine;
    bool fastCaptive = false, firstAutoStuck = false;
    bool relayDown = false;
    bool routeMergeDue = false;
    OfflineInputs offline;
    bool nudgeDue = false;
    bool helperGoneDue = false, helperRelayStopped = false, helperGoneWasGoogle = false;
    bool notificationsOff = false;  // notifications are blocked and the hint was not dismissed
    bool shotsDue = false, shotsCanTurnOn = false;
    bool backupDue = false;  // the computer lock says the reminder is due now
    // The notice wording for the own-device notices; none without notices.
    std::optional<std::pair<std::string, std::string>> linkNotice;
    std::optional<HistoryCopyStage> historyCopy;
    bool historyCopySeen = false;
    bool linkedComing = false;
};

// Sources the state does not hold yet; unset ones say nothing is there.
struct StatusFeeds {
    std::function<BridgeLine(bool captive)> bridgeLine;
    std::function<std::optional<std::int64_t>()> offlineFor;  // seconds
    std::function<ValveStage()> valveStage;
    std::function<std::optional<std::pair<std::string, std::string>>()> linkNotice;
    std::function<std::optional<HistoryCopyStage>()> historyCopy;
    std::function<bool()> historyCopySeen;
    std::function<bool()> linkedComing;
    std::function<bool()> nudgeDue;
    std::function<bool()> helperGoneDue, helperRelayStopped, helperGoneWasGoogle;
    std::function<bool()> notificationsOff;
    std::function<bool()> shotsDue, shotsCanTurnOn;
    std::function<bool()> backupDue;
};
StatusFeeds& statusFeeds();
StatusInputs statusInputsOf(AppState& state);

// What the cards do. The column fills the state's own answers where it has a
// state; pages come from the home's pusher.
struct StatusActions {
    std::function<void()> bridgeRetry, openWifiSettings, torBlockedSheet, friendLinesSheet, switchToRelay, bridgesPage;
    std::function<void()> chooseAuto, applyBridgeNow, dismissAutoOffer, dismissBridgeHint, dismissRelayHint;
    std::function<QCoro::Task<>(std::string mode)> setSendMode;
    std::function<void()> routeMergeSeen;
    std::function<void()> reconnect, restart, transportPage;
    std::function<void()> switchToCheckIns, nudgeAnswered;
    std::function<void()> helperGoneAnswered, notificationsPage;
    std::function<bool()> openNotificationSettings;
    std::function<void()> dismissNotifHint;
    std::function<QCoro::Task<std::int64_t>(bool yes)> answerShots;
    std::function<void()> backupSeen, backupPage;
    std::function<void()> devicesPage, historyCopyPage;
};

class StatusColumn : public QWidget {
public:
    explicit StatusColumn(StatusActions actions, QWidget* parent = nullptr);
    ~StatusColumn() override;
    void setInputs(const StatusInputs& in);

    // The card with this id ("auto", "bridges", "relay-down", ...), or null.
    kit::HomeCard* card(const QString& id) const;
    kit::RouteMergedCard* mergedCard() const { return merged_; }
    OfflineCard* offlineCard() const { return offline_; }
    // The cards shown now, by id, top to bottom.
    QStringList shownIds() const;

private:
    void sendPrivate(bool markSeen);
    void answerShots(bool yes);
    StatusActions a_;
    StatusInputs in_;
    std::vector<kit::HomeCard*> cards_;
    kit::RouteMergedCard* merged_;
    OfflineCard* offline_;
    bool shotsBusy_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zenfa::home
