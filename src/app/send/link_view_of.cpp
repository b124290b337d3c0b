#include "app/send/link_view_of.h"

#include <algorithm>

#include "core/theme/pill_grace.h"
#include "l10n/l10n.h"
#include "l10n/numbers.h"

namespace zenfa {

namespace {

LinkKind kindOf(const LinkFacts& f, LinkView& view) {
    if (!f.online && !(f.sendMode == "private" && f.torStatus == TorState::off)) return LinkKind::offline;
    if (f.sendMode == "balanced") {
        if (!f.relaysDownSince) return LinkKind::relay;
        const std::int64_t ends = *f.relaysDownSince + kRelayGraceMs;
        if (f.now < ends) {
            view.nextChangeMs = ends;
            return LinkKind::relay;
        }
        return LinkKind::relayDown;
    }
    if (f.sendMode == "fast") return LinkKind::relay;
    if (f.torStatus == TorState::off) return LinkKind::off;
    if (f.torReady) return LinkKind::ready;
    if (auto ends = pillGraceEnds(f.now, f.online, f.torStatus != TorState::off, f.lastTorReadyAt)) {
        view.held = true;
        view.nextChangeMs = *ends;
        return LinkKind::ready;
    }
    if (f.torStatus == TorState::starting) {
        if (!f.torStartedAt) return LinkKind::connecting;
        const std::int64_t ends = *f.torStartedAt + kConnectingMs;
        if (f.now < ends) {
            view.nextChangeMs = ends;
            return LinkKind::connecting;
        }
        return LinkKind::climbing;
    }
    return LinkKind::relayWait;
}

}  // namespace

LinkView linkViewOf(const LinkFacts& f) {
    LinkView view;
    view.torStatus = torStateWord(f.torStatus);
    view.starting = !f.torWasUp;
    view.kind = kindOf(f, view);
    const bool fetching = !f.startCaught;
    const AppLocalizations& t = l10n();
    switch (view.kind) {
        case LinkKind::offline: view.text = t.homeOffline(); break;
        case LinkKind::off: view.text = t.appTorOff(); break;
        case LinkKind::connecting: view.text = t.appStartingTor(); break;
        case LinkKind::climbing:
            view.text = t.appStartingTorPct(percent(std::clamp<std::int64_t>(f.percent, 0, 100) / 100.0));
            break;
        case LinkKind::relayWait: view.text = view.starting ? t.deliveryModeConnecting() : t.appWaitingForARelay(); break;
        case LinkKind::ready:
            view.text = fetching && !view.held ? t.appGettingNewMessages() : t.appTorReady();
            break;
        case LinkKind::relay:
        case LinkKind::fast: view.text = t.modesFastConnected(); break;
        case LinkKind::relayDown: view.text = t.appServersNotAnswering(); break;
    }
    view.spoken = view.kind == LinkKind::climbing ? t.appStartingTor() : view.text;
    return view;
}

}  // namespace zenfa
