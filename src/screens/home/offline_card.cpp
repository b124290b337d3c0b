#include "screens/home/offline_card.h"

#include "l10n/l10n.h"
#include "screens/home/home_text.h"
#include "widgets/kit/badges.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::home {

namespace {
constexpr std::int64_t kLooksOffline = 300;
}

QString offlineDuration(std::int64_t secs) {
    const std::int64_t hours = secs / 3600;
    if (hours >= 2) return q(l10n().homeHours(hours));
    if (hours == 1) return q(l10n().homeAnHour());
    return q(l10n().homeMinutes(secs / 60));
}

OfflineLook offlineCardLook(const OfflineInputs& in) {
    OfflineLook look;
    look.shown = in.offlineSecs >= kLooksOffline && in.deviceOnline && !in.captiveWait && !in.quiet;
    look.title = q(l10n().homeZenfaIsOffline());
    look.body = q(l10n().homeTorHasNotBeen(offlineDuration(std::max<std::int64_t>(0, in.offlineSecs)).toStdString()));
    switch (in.stage) {
    case ValveStage::working:
    case ValveStage::cooling:
        look.action = q(l10n().homeReconnecting());
        look.actionLive = false;
        break;
    case ValveStage::restart: look.action = q(l10n().valveRestartZenfa()); break;
    case ValveStage::ready: look.action = q(l10n().homeReconnect()); break;
    }
    return look;
}

static QList<QWidget*> offlineActions(const OfflineCard::Actions& actions) {
    auto* first = new kit::CardAction(q(l10n().homeReconnect()), {}, VeskColors::rose, VeskColors::onAmber, true, true);
    first->setObjectName("offlineFirst");
    auto* second = new kit::CardAction(q(l10n().homeWhatIsWrong()), actions.whatIsWrong, std::nullopt,
                                       VeskColors::text, false, false);
    second->setObjectName("offlineWhy");
    return {first, second};
}

OfflineCard::OfflineCard(Actions actions, QWidget* parent)
    : kit::HomeCard({.key = "offline", .tone = VeskColors::rose}, offlineActions(actions), parent),
      actions_(std::move(actions)) {
    first_ = static_cast<kit::CardAction*>(findChild<QWidget*>("offlineFirst"));
    setInputs({});
}

void OfflineCard::setInputs(const OfflineInputs& in) {
    look_ = offlineCardLook(in);
    stage_ = in.stage;
    setSpec({.key = "offline", .tone = VeskColors::rose, .title = look_.title, .body = look_.body});
    first_->setLabelText(look_.action);
    if (!look_.actionLive) first_->setTap({});
    else if (in.stage == ValveStage::restart) first_->setTap(actions_.restart);
    else first_->setTap(actions_.reconnect);
    setShown(look_.shown);
}

LinkedComingCard::LinkedComingCard(QWidget* parent)
    : kit::HomeCard({.key = "linked-coming",
                     .tone = VeskColors::amber,
                     .title = q(l10n().settingsLinkedToYourPhone()),
                     .body = q(l10n().homeLinkedChatsComing()),
                     .glow = true},
                    {}, parent) {
    setShown(false);
}

}  // namespace zenfa::home
