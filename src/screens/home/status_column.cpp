#include "screens/home/status_column.h"
#include "screens/home/home_text.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app/send/app_state_route.h"
#include "app/state/app_state.h"
#include "app/state/app_state_bridges.h"
#include "core/runtime/clock.h"
#include "l10n/l10n.h"
#include "widgets/kit/badges.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/route_merged_card.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

StatusFeeds& statusFeeds() {
    static StatusFeeds feeds;
    return feeds;
}

namespace {

// Lettering on the violet and rose fills: the palette's lettering for bright
// fills (white on the light palette), which file badges use too.
QColor onBright() { return VeskColors::onFileBadge(); }

template <typename T>
T feed(const std::function<T()>& f, T fallback) {
    return f ? f() : fallback;
}

kit::CardAction* filled(const QString& label, std::function<void()> tap, ColourRole fill = VeskColors::amber,
                        ColourRole letter = VeskColors::onAmber) {
    return new kit::CardAction(label, std::move(tap), fill, letter, true, false);
}

kit::CardAction* plain(const QString& label, std::function<void()> tap, ColourRole color = VeskColors::text,
                       bool bold = false) {
    return new kit::CardAction(label, std::move(tap), std::nullopt, color, bold, false);
}

void run(const std::function<void()>& f) {
    if (f) f();
}

QString bridgeActionLabel(BridgeLineAction a) {
    switch (a) {
    case BridgeLineAction::tryAgain: return q(l10n().commonTryAgain());
    case BridgeLineAction::getABridge: return q(l10n().bridgesGetABridge());
    case BridgeLineAction::openWifi: return q(l10n().bridgesOpenWifiSettings());
    case BridgeLineAction::none: break;
    }
    return {};
}

}  // namespace

HistoryCopyLook historyCopyLook(const std::optional<HistoryCopyStage>& stage, bool seen, bool hidden) {
    HistoryCopyLook look;
    const HistoryCopyStage s = stage.value_or(HistoryCopyStage{});
    const bool finished = stage && s.finished();
    look.shown = stage && !(finished && seen) && !hidden;
    look.title = q(s.title);
    look.body = q(!finished && s.bytes > 0 ? std::string(l10n().historyCopySize(s.sizeText)) : s.body);
    if (stage && !finished && s.all > 0 && s.step != "making") look.progress = s.share();
    return look;
}

StatusInputs statusInputsOf(AppState& state) {
    const StatusFeeds& f = statusFeeds();
    auto& route = state.transport();
    StatusInputs in;
    in.decoy = state.decoyView;
    in.quiet = route.quiet();
    in.vaultOpen = state.vaultOpen;
    in.bridgeCard = state.bridges().homeBridgeCard();
    in.fastCaptive = state.route.captiveWait() && state.sendMode == "fast";
    in.firstAutoStuck = state.route.firstAutoStuck();
    if (in.bridgeCard && *in.bridgeCard == "auto" && f.bridgeLine) in.bridgeLine = f.bridgeLine(in.fastCaptive);
    const std::int64_t now = Clock::current().nowMs();
    in.relayDown = route.suggestPrivateFallbackAt(now);
    in.routeMergeDue = route.routeMergeCardDue();
    std::optional<std::int64_t> offline = f.offlineFor ? f.offlineFor() : std::nullopt;
    if (!f.offlineFor && route.notReadySince) offline = std::max<std::int64_t>(0, (now - *route.notReadySince) / 1000);
    in.offline = {.offlineSecs = offline.value_or(0),
                  .deviceOnline = state.networkOnline,
                  .captiveWait = state.route.captiveWait(),
                  .quiet = in.quiet,
                  .stage = feed<ValveStage>(f.valveStage, ValveStage::ready)};
    in.nudgeDue = feed(f.nudgeDue, false);
    in.helperGoneDue = feed(f.helperGoneDue, false);
    in.helperRelayStopped = feed(f.helperRelayStopped, false);
    in.helperGoneWasGoogle = feed(f.helperGoneWasGoogle, false);
    in.notificationsOff = feed(f.notificationsOff, false);
    in.shotsDue = feed(f.shotsDue, false);
    in.shotsCanTurnOn = feed(f.shotsCanTurnOn, false);
    in.backupDue = feed(f.backupDue, false);
    if (f.linkNotice) in.linkNotice = f.linkNotice();
    if (f.historyCopy) in.historyCopy = f.historyCopy();
    in.historyCopySeen = feed(f.historyCopySeen, false);
    in.linkedComing = feed(f.linkedComing, false);
    return in;
}

StatusColumn::StatusColumn(StatusActions actions, QWidget* parent) : QWidget(parent), a_(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(0);
    std::weak_ptr<int> alive = alive_;
    auto add = [&](kit::HomeCardSpec spec, QList<QWidget*> actionList) {
        auto* card = new kit::HomeCard(std::move(spec), std::move(actionList), this);
        card->setShown(false);
        cards_.push_back(card);
        column->addWidget(card);
        return card;
    };
    const auto violetFill = ColourRole(VeskColors::violet), letter = ColourRole(onBright);
    add({.key = "auto"}, {});
    add({.key = "auto-offer",
         .tone = VeskColors::violet,
         .title = q(l10n().bridgesZenfaCanGetAround()),
         .body = q(l10n().bridgesAutomaticFindsAWay()),
         .glow = true},
        {filled(q(l10n().bridgesTurnOnAutomatic()),
                [this] {
                    kit::haptic(kit::Haptic::selectionClick);
                    run(a_.chooseAuto);
                },
                violetFill, letter),
         plain(q(l10n().restoreNotNow()), [this] { run(a_.dismissAutoOffer); })});
    add({.key = "bridges",
         .tone = VeskColors::violet,
         .title = q(l10n().bridgesTorSeemsBlocked()),
         .body = q(l10n().bridgesBridgeFirstFastSeen()),
         .glow = true},
        {filled(q(l10n().bridgesTryAutomatic()),
                [this] {
                    run(a_.chooseAuto);
                    run(a_.applyBridgeNow);
                },
                violetFill, letter),
         plain(q(l10n().homeUseFast()), [this] { run(a_.switchToRelay); }, VeskColors::violet, true),
         plain(q(l10n().homeKeepWaiting()), [this] { run(a_.dismissBridgeHint); })});
    add({.key = "bridges-stuck",
         .tone = VeskColors::rose,
         .title = q(l10n().bridgesThisBridgeIsnTGetting()),
         .body = q(l10n().bridgesBridgesGoDeadWithout())},
        {filled(q(l10n().bridgesSwitchToAutomatic()),
                [this] {
                    run(a_.chooseAuto);
                    run(a_.applyBridgeNow);
                },
                VeskColors::roseFill, letter)});
    add({.key = "relay-down", .title = q(l10n().homeOursDownTitle()), .body = q(l10n().homeOursDownLine())},
        {filled(q(l10n().homeUsePrivate()), [this] { sendPrivate(false); }),
         plain(q(l10n().homeKeepWaiting()), [this] { run(a_.dismissRelayHint); })});
    merged_ = new kit::RouteMergedCard(
        [this] {
            kit::haptic(kit::Haptic::selectionClick);
            run(a_.routeMergeSeen);
        },
        [this] {
            kit::haptic(kit::Haptic::mediumImpact);
            sendPrivate(true);
        },
        this);
    merged_->setShown(false);
    column->addWidget(merged_);
    offline_ = new OfflineCard({.reconnect = [this] { run(a_.reconnect); },
                                .restart = [this] { run(a_.restart); },
                                .whatIsWrong = [this] { run(a_.transportPage); }},
                               this);
    column->addWidget(offline_);
    add({.key = "keeps-stopping",
         .title = q(l10n().homeYourPhoneKeepsStopping()),
         .body = q(l10n().homeItHasClosedZenfa())},
        {filled(q(l10n().homeSwitchToCheckIns()),
                [this, alive] {
                    run(a_.switchToCheckIns);
                    run(a_.nudgeAnswered);
                    if (!alive.expired()) showVeskToast(this, q(l10n().homeZenfaWillCheckIn()));
                }),
         plain(q(l10n().restoreNotNow()), [this] { run(a_.nudgeAnswered); })});
    add({.key = "helper-gone", .body = q(l10n().homeHelperGoneLine()), .bodyColor = VeskColors::warm},
        {filled(q(l10n().homeHelperGoneChoose()),
                [this] {
                    run(a_.helperGoneAnswered);
                    run(a_.notificationsPage);
                }),
         plain(q(l10n().restoreNotNow()), [this] { run(a_.helperGoneAnswered); }, VeskColors::warm)});
    add({.key = "google-push"}, {});
    add({.key = "notifications-off",
         .title = q(l10n().homeNotificationsAreOff()),
         .body = q(l10n().homeAndroidIsBlockingThem())},
        {filled(q(l10n().homeTurnThemOn()),
                [this] {
                    if (!a_.openNotificationSettings || !a_.openNotificationSettings())
                        showVeskToast(this, q(l10n().homeCouldnTOpenIt()));
                }),
         plain(q(l10n().homeLeaveThemOff()), [this] {
             run(a_.dismissNotifHint);
             card("notifications-off")->setShown(false);
         })});
    add({.key = "shots-per-chat",
         .title = q(l10n().homeShotsPerChat()),
         .body = q(l10n().homeShotsTurnOnForAll()) + QChar::LineSeparator + QChar::LineSeparator + q(l10n().homeShotsTheySeeIt())},
        {});
    add({.key = "computer-backup", .title = q(l10n().desktopBackupCardTitle()), .body = q(l10n().desktopBackupCardLine())},
        {filled(q(l10n().backupBackUpZenfa()),
                [this] {
                    kit::haptic(kit::Haptic::selectionClick);
                    run(a_.backupSeen);
                    run(a_.backupPage);
                }),
         plain(q(l10n().homeMergedGotIt()), [this] {
             kit::haptic(kit::Haptic::selectionClick);
             run(a_.backupSeen);
         })});
    add({.key = "link-notice", .title = q(l10n().devicesNewNotice()), .glow = true},
        {filled(q(l10n().devicesNewNoticeOpen()), [this] {
            kit::haptic(kit::Haptic::selectionClick);
            run(a_.devicesPage);
        })});
    add({.key = "history-copy", .glow = true}, {filled(q(l10n().historyCopySee()), [this] {
            kit::haptic(kit::Haptic::selectionClick);
            run(a_.historyCopyPage);
        })});
    auto* linked = new LinkedComingCard(this);
    cards_.push_back(linked);
    column->addWidget(linked);
}

StatusColumn::~StatusColumn() = default;

kit::HomeCard* StatusColumn::card(const QString& id) const {
    for (kit::HomeCard* c : cards_)
        if (c->spec().key == id) return c;
    return id == "offline" ? offline_ : nullptr;
}

QStringList StatusColumn::shownIds() const {
    QStringList ids;
    for (QObject* o : children()) {
        if (auto* c = qobject_cast<QWidget*>(o); c && c == merged_ && merged_->shown()) ids << "merged";
        if (auto* c = dynamic_cast<kit::HomeCard*>(o); c && c->shown()) ids << c->spec().key;
    }
    return ids;
}

void StatusColumn::sendPrivate(bool markSeen) {
    if (!a_.setSendMode) return;
    std::weak_ptr<int> alive = alive_;
    QPointer<StatusColumn> self(this);
    auto task = [](StatusColumn* me, QPointer<StatusColumn> self, std::weak_ptr<int> alive, bool markSeen,
                   std::function<QCoro::Task<>(std::string)> set) -> QCoro::Task<> {
        bool ok = true;
        try {
            co_await set("private");
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) {
            if (self && !alive.expired()) showVeskToast(me, q(l10n().modesNotChanged()));
            co_return;
        }
        if (markSeen && self && !alive.expired()) run(me->a_.routeMergeSeen);
        if (self && !alive.expired()) showVeskToast(me, q(l10n().homeSwitchedToPrivate()));
    };
    task(this, self, alive, markSeen, a_.setSendMode);
}

void StatusColumn::answerShots(bool yes) {
    if (shotsBusy_ || !a_.answerShots) return;
    shotsBusy_ = true;
    QPointer<StatusColumn> self(this);
    auto task = [](StatusColumn* me, QPointer<StatusColumn> self, bool yes,
                   std::function<QCoro::Task<std::int64_t>(bool)> answer) -> QCoro::Task<> {
        std::int64_t turned = 0;
        try {
            turned = co_await answer(yes);
        } catch (const std::exception&) {
            turned = 0;
        }
        if (!self) co_return;
        me->shotsBusy_ = false;
        if (yes && turned > 0) showVeskToast(me, q(l10n().homeShotsTurnedOn(turned)));
    };
    task(this, self, yes, a_.answerShots);
}

void StatusColumn::setInputs(const StatusInputs& in) {
    const bool hideOwn = in.decoy || in.quiet;
    const std::string bridge = in.bridgeCard.value_or("");
    // The automatic strip's actions follow its bridge line.
    if (kit::HomeCard* strip = card("auto")) {
        const BridgeLine& line = in.bridgeLine;
        const bool changed = !strip->shown() || line.action != in_.bridgeLine.action ||
                             line.offersFast != in_.bridgeLine.offersFast || in.firstAutoStuck != in_.firstAutoStuck ||
                             strip->actions().isEmpty();
        QString body = q(line.detail);
        if (in.firstAutoStuck)
            body = body.isEmpty() ? q(l10n().homeFirstRunBridgeHint()) : body + QChar::LineSeparator + q(l10n().homeFirstRunBridgeHint());
        strip->setSpec({.key = "auto",
                        .tone = line.rose ? ColourRole(VeskColors::rose) : ColourRole(VeskColors::amber),
                        .title = q(line.title),
                        .body = body});
        if (changed && bridge == "auto") {
            QList<QWidget*> list;
            if (line.action != BridgeLineAction::none) {
                const BridgeLineAction act = line.action;
                list << filled(bridgeActionLabel(act), [this, act] {
                    if (act == BridgeLineAction::tryAgain) run(a_.bridgeRetry);
                    else if (act == BridgeLineAction::openWifi) run(a_.openWifiSettings);
                    else run(a_.torBlockedSheet);
                });
            }
            if (in.firstAutoStuck) {
                auto paste = [this] { run(a_.friendLinesSheet); };
                if (line.action == BridgeLineAction::none) list << filled(q(l10n().bridgesPasteABridge()), paste);
                else list << plain(q(l10n().bridgesPasteABridge()), paste, VeskColors::amberText);
            }
            if (line.offersFast) list << plain(q(l10n().homeUseFast()), [this] { run(a_.switchToRelay); }, VeskColors::amberText);
            list << plain(q(l10n().modesDetails()), [this] { run(a_.bridgesPage); }, VeskColors::amber, true);
            strip->setActions(list);
        }
        strip->setShown(bridge == "auto");
    }
    card("auto-offer")->setShown(bridge == "offer");
    card("bridges")->setShown(bridge == "hint");
    card("bridges-stuck")->setShown(bridge == "stuck");
    card("relay-down")->setShown(in.relayDown);
    merged_->setShown(in.routeMergeDue);
    offline_->setInputs(in.offline);
    card("keeps-stopping")->setShown(in.nudgeDue && !kit::desktopBuild() && !in.quiet);
    {
        kit::HomeCard* helper = card("helper-gone");
        kit::HomeCardSpec spec = helper->spec();
        spec.title = q(in.helperRelayStopped ? l10n().homeHelperRelayTitle()
                       : in.helperGoneWasGoogle ? l10n().homeGoogleGoneTitle()
                                                : l10n().homeHelperGoneTitle());
        helper->setSpec(spec);
        helper->setShown(in.helperGoneDue);
    }
    card("google-push")->setShown(false);
    card("notifications-off")->setShown(in.notificationsOff);
    {
        kit::HomeCard* shots = card("shots-per-chat");
        if (shots->actions().isEmpty() || in.shotsCanTurnOn != in_.shotsCanTurnOn) {
            QList<QWidget*> list;
            if (in.shotsCanTurnOn) {
                list << filled(q(l10n().homeShotsTurnOn()), [this] { answerShots(true); });
            } else {
                auto* note = new kit::KitText(q(kit::desktopBuild() ? l10n().chatShotsWhenTheyUpdateDesk()
                                                                    : l10n().chatShotsWhenTheyUpdate()),
                                              VeskType::sans({.size = 12}).font(), VeskColors::text2, 2, 0,
                                              Qt::AlignCenter);
                note->setObjectName("shotsNote");
                note->setFixedWidth(260);
                list << note;
            }
            list << plain(q(l10n().homeShotsLeaveOff()), [this] { answerShots(false); });
            shots->setActions(list);
        }
        shots->setShown(in.shotsDue && !in.quiet && !in.vaultOpen);
    }
    card("computer-backup")->setShown(kit::desktopBuild() && !in.vaultOpen && !in.linked && in.backupDue);
    {
        kit::HomeCard* notice = card("link-notice");
        kit::HomeCardSpec spec = notice->spec();
        spec.title = q(in.linkNotice ? in.linkNotice->first : std::string(l10n().devicesNewNotice()));
        spec.body = q(in.linkNotice ? in.linkNotice->second : std::string());
        notice->setSpec(spec);
        notice->setShown(in.linkNotice.has_value() && !hideOwn);
    }
    {
        kit::HomeCard* copy = card("history-copy");
        const HistoryCopyLook look = historyCopyLook(in.historyCopy, in.historyCopySeen, hideOwn);
        kit::HomeCardSpec spec = copy->spec();
        spec.title = look.title;
        spec.body = look.body;
        spec.progress = look.progress;
        copy->setSpec(spec);
        copy->setShown(look.shown);
    }
    static_cast<LinkedComingCard*>(card("linked-coming"))->setComing(in.linkedComing);
    in_ = in;
}

}  // namespace zenfa::home
