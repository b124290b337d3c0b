#include "app/contacts/add_from_link.h"

#include "app/contacts/handle_registry.h"
#include "app/contacts/invite_share.h"
#include "app/db/rows/row_text.h"
#include "app/session/session.h"
#include "core/runtime/trace.h"
#include "core/util/encoding.h"
#include "l10n/desktop_flag.h"
#include "l10n/l10n.h"

namespace zenfa {

namespace {

LinkAnswer refused(std::string_view message) { return LinkAnswer{std::string(message), false}; }

// The answer of the registry to a handle that resolved to an error.
LinkAnswer registryRefusal(const std::string& answer, const std::string& handle) {
    const std::string content = answer.substr(6);
    if (content.find("nobody has claimed") != std::string::npos)
        return refused(l10n().handleNobodyHasClaimed("@" + handle));
    if (content.find("not a handle") != std::string::npos) return refused(l10n().appInvalidUri());
    if (content.find("busy") != std::string::npos) return refused(l10n().handleRegistryBusy());
    return refused(l10n().handleRegistryFailed());
}

std::string keyHexOf(const LsBytes& identity) {
    return identity.size() == 33 && identity[0] == 5 ? toHex(std::span(identity).subspan(1)) : toHex(identity);
}

}  // namespace

std::string inviteFaultLine(InviteFault fault) {
    switch (fault) {
        case InviteFault::expired:
            return std::string(l10n().inviteExpired());
        case InviteFault::notYet:
            return std::string(desktopFlag() ? l10n().inviteNotYetDesk() : l10n().inviteNotYet());
        case InviteFault::damaged:
            break;
    }
    return std::string(l10n().inviteDamaged());
}

QCoro::Task<LinkAnswer> handleVeskUriAdded(std::string text, AddLinkHooks hooks, std::optional<InviteRow> pairOut,
                                           bool scanned) {
    LinkAdd add;
    add.scanned = scanned;
    const std::string host = hooks.handleHost ? hooks.handleHost() : std::string();
    text = zenfaInviteOf(text, host);

    // A public handle resolves to its invite link first.
    if (auto handle = handleFromInput(text, host)) {
        add.fromHandle = true;
        if (!hooks.servicesReady()) co_return refused(l10n().handleSearchNeedsTor());
        const std::string answer = co_await hooks.resolveHandle(*handle);
        if (answer.rfind("error:", 0) == 0) co_return registryRefusal(answer, *handle);
        text = zenfaInviteOf(answer, host);
    }
    const std::string link = firstZenfaLink(text).value_or(text);

    if (auto room = RoomLink::parse(link)) {
        const std::string roomId = room->id;
        const std::string answer = co_await hooks.joinRoom(std::move(*room));
        if ((answer.empty() || answer == l10n().appYouAreAlreadyIn()) && hooks.openRoomSoon) hooks.openRoomSoon(roomId);
        co_return LinkAnswer{answer, false};
    }

    std::optional<VeskUri> parts = parseVeskUri(link);
    bool bundleless = false;
    if (!parts && isV4Link(link)) {
        auto read = hooks.readV4(link);
        if (auto* fault = std::get_if<InviteFault>(&read)) co_return refused(inviteFaultLine(*fault));
        const LsInvite invite = std::get<LsInvite>(read);
        parts = hooks.v4Parsed(invite, true);
        if (!parts && !invite.block) {
            parts = hooks.v4Parsed(invite, false);
            bundleless = parts.has_value();
        }
        add.invite = invite;
    }
    if (!parts) co_return refused(l10n().appInvalidUri());
    const std::string id = parts->id;
    if (hooks.ownId && id == hooks.ownId()) co_return refused(l10n().appYourOwnInvite());

    switch (hooks.devCardOf ? hooks.devCardOf(*parts) : DevCard::none) {
        case DevCard::refused:
            co_return refused(l10n().appInvalidUri());
        case DevCard::mismatch:
            co_return refused(l10n().devLinkMismatch());
        case DevCard::dev: {
            const std::string chat = co_await hooks.devChat();
            if (chat == "gone") co_return refused(l10n().devLinkGone());
            if (hooks.openDevChat) hooks.openDevChat(chat);
            co_return LinkAnswer{"", true};
        }
        case DevCard::none:
            break;
    }

    const std::optional<LsBytes> identity = hooks.linkIdentity(*parts);
    if (!identity) co_return refused(l10n().appInvalidUri());
    const std::string keyHex = keyHexOf(*identity);
    const bool keyBlocked = co_await hooks.keyBlocked(keyHex);
    if (keyBlocked) co_return refused(l10n().appKeyBlocked());

    // Peers on older apps.
    const std::optional<std::string> fc = parts->v == "3" ? parts->fc : std::nullopt;
    std::optional<BundleFault> fault;
    if (parts->bundle) fault = co_await hooks.bundleFault(*parts->bundle);
    if (parts->bundle && !fc && fault && fault->classic)
        co_return refused(add.fromHandle ? std::string(l10n().handleOlderZenfa()) : l10n().appLinkNeedsUpdate(id));
    if (add.fromHandle && fault && fault->classic) {
        const bool accepted = co_await hooks.isAccepted(id);
        bool settled = false;
        if (accepted) {
            settled = hooks.quiet();
            if (!settled) settled = co_await hooks.hasSessionWith(id);
        }
        if (!settled) co_return refused(l10n().handleOlderZenfa());
    }

    // A chat hidden in the shut vault answers as a bad link would.
    if (!hooks.quiet()) {
        if (hooks.afterClose) co_await hooks.afterClose();
        if ((hooks.hiddenWhileShut && hooks.hiddenWhileShut(id)) ||
            (hooks.keyBlockedWhileShut && hooks.keyBlockedWhileShut(keyHex)))
            co_return refused(add.fromHandle ? l10n().handleRegistryFailed() : l10n().appInvalidUri());
    }

    // Names already in use.
    auto refusalOf = [&](const std::optional<RowMap>& row) {
        return refused(row && rowInt(*row, "verified") == 1 ? l10n().appLinkWordsVerified(id)
                                                            : l10n().appLinkWordsTaken(id));
    };
    std::optional<LsBytes> bound = co_await hooks.boundIdentity(id);
    if (!bound || *bound == *identity) {
        if (!bound) {
            const bool tomb = co_await hooks.tombed(id);
            if (tomb) {
                const bool yes = co_await hooks.askTakeName(id, false, false, true);
                if (!yes) co_return LinkAnswer{};
                add.tombTaken = add.nameReleased = true;
            }
        }
    } else {
        std::optional<RowMap> row = co_await hooks.getContact(id);
        const NameHold first = co_await hooks.nameHold(id, row);
        if (first == NameHold::kept) co_return refusalOf(row);
        if (fault && !(fault->classic && fc)) co_return refused(l10n().appBundleError(fault->error));
        if (first == NameHold::ask) {
            const bool accepted = row && rowInt(*row, "accepted") == 1;
            const bool deleted = row && !accepted && rowInt(*row, "archived") == 1;
            const bool yes = co_await hooks.askTakeName(id, accepted, deleted, false);
            if (!yes) co_return LinkAnswer{};
        }
        bound = co_await hooks.boundIdentity(id);
        if (bound && *bound != *identity) {
            row = co_await hooks.getContact(id);
            const NameHold again = co_await hooks.nameHold(id, row);
            if (again == NameHold::kept || (again == NameHold::ask && first != NameHold::ask)) co_return refusalOf(row);
            co_await hooks.releaseName(id);
            add.nameReleased = true;
        }
    }

    const bool blocked = co_await hooks.isBlocked(id);
    if (blocked) co_return refused(l10n().appTheyAreBlocked(id));

    // The adding path.
    if (add.invite && pairOut) {
        add.path = AddPath::pairCode;
    } else if (add.invite && bundleless) {
        add.path = AddPath::helloInvite;
        add.fc = parts->fc;
    } else if (!add.invite && fc) {
        if (fault && !fault->classic) co_return refused(l10n().appBundleError(fault->error));
        if (fault && fault->classic) {
            const bool holds = co_await hooks.classicCardHolds(*parts->bundle);
            if (!holds) co_return refused(l10n().appBundleError(fault->error));
        }
        add.path = AddPath::helloShare;
        add.fc = fc;
        add.classic = fault.has_value();
    } else if (!add.invite && parts->v != "2" && parts->v != "3") {
        add.path = AddPath::key;
    } else if (!add.invite) {
        add.path = AddPath::bundle;
    } else {
        add.path = AddPath::invite;
    }
    add.parts = *parts;
    add.identity = *identity;
    const LinkAnswer answer = co_await hooks.add(std::move(add), std::move(pairOut));
    co_return answer;
}

QCoro::Task<LinkAnswer> addByLink(LinkAdd add, std::optional<InviteRow> pairOut, AddPathHooks hooks) {
    auto session = hooks.session();
    const std::string id = add.parts.id;
    const bool quiet = hooks.quiet();
    const bool wasAccepted = co_await session->isAccepted(id);
    bool asked = false;
    if (!wasAccepted) asked = co_await session->askedBefore(id);
    const std::optional<RowMap> row = co_await session->getContact(id);
    const std::string rowOnion = row ? rowTextOr(*row, "onion") : std::string();
    const std::string keyHex = keyHexOf(add.identity);
    const LinkAnswer saved{wasAccepted ? l10n().appAlreadySaved(id) : std::string(), true};

    auto upsert = [&](std::string onion, std::string xpub) -> QCoro::Task<> {
        co_await session->upsertContact(id, std::move(onion), std::move(xpub), asked);
        if (add.tombTaken) co_await hooks.untomb(id);
        co_await hooks.untombShut(id);
        co_await hooks.noteHowAdded(id, wasAccepted, add.path == AddPath::pairCode ? false : add.scanned,
                                    add.nameReleased, add.tombTaken);
    };
    auto tail = [&](bool listen, bool accept) -> QCoro::Task<> {
        if (!quiet && listen) co_await hooks.subscribeFresh(id);
        if (!quiet && accept) co_await hooks.afterAccept(id);
        co_await hooks.refreshContacts();
        co_await hooks.openAdded(id, wasAccepted);
    };

    switch (add.path) {
        case AddPath::key: {
            co_await upsert(add.parts.onion, lowered(add.parts.xpub.value_or("")));
            co_await tail(true, asked);
            co_return saved;
        }
        case AddPath::bundle: {
            if (!quiet) {
                std::optional<std::string> refusal;
                try {
                    co_await hooks.processPeerBundle(id, add.parts.bundle.value_or(""));
                } catch (const std::exception& e) {
                    refusal = e.what();
                }
                if (refusal) co_return refused(l10n().appBundleError(*refusal));
            }
            co_await upsert(add.parts.onion, "");
            co_await session->setPeerBundle(id, add.parts.bundle.value_or(""));
            if (hooks.note) hooks.note("pair: v" + add.parts.v + " invite, no first-contact addr");
            co_await tail(true, asked);
            co_return saved;
        }
        case AddPath::invite: {
            bool helloWaits = false, sessionGood = false;
            if (!quiet) {
                helloWaits = co_await hooks.helloWaitsFrom(add.identity);
                sessionGood = helloWaits;
                if (!sessionGood) sessionGood = co_await hooks.sessionHolds(id, add.identity);
                if (!sessionGood) {
                    std::optional<std::string> refusal;
                    try {
                        co_await hooks.startFromInvite(id, *add.invite);
                    } catch (const std::exception& e) {
                        refusal = e.what();
                    }
                    if (refusal) co_return refused(l10n().appBundleError(*refusal));
                }
            }
            co_await upsert(rowOnion, lowered(add.parts.xpub.value_or(keyHex)));
            if (!quiet && !sessionGood && add.parts.fc) co_await hooks.rememberPeerFc(id, *add.parts.fc);
            co_await tail(true, asked || helloWaits);
            co_return saved;
        }
        case AddPath::pairCode: {
            const bool sessionGood = co_await hooks.sessionHolds(id, add.identity);
            co_await upsert(rowOnion, lowered(add.parts.xpub.value_or(keyHex)));
            if (sessionGood) {
                if (pairOut) co_await hooks.pairDrop(*pairOut);
                if (!quiet) co_await hooks.subscribeFresh(id);
            } else {
                co_await hooks.sawIdentity(id, add.identity);
                if (pairOut) co_await hooks.pairOpen(*pairOut, add.identity);
            }
            if (!quiet && asked) co_await hooks.afterAccept(id);
            co_await hooks.refreshContacts();
            co_await hooks.openAdded(id, wasAccepted);
            co_return saved;
        }
        case AddPath::helloInvite:
        case AddPath::helloShare:
            break;
    }

    // The hello paths.
    if (add.identity.size() != 33 || add.identity[0] != 5) co_return refused(l10n().appInvalidUri());
    const std::optional<LsBytes> answers =
        add.path == AddPath::helloInvite && add.invite ? std::optional<LsBytes>(add.invite->inviteId) : std::nullopt;
    const LinkAnswer sent{std::string(answers ? l10n().helloSent() : l10n().helloSentOld()), true};
    if (quiet) {
        co_await session->upsertContact(id, rowOnion, keyHex, asked);
        if (add.tombTaken) co_await hooks.untomb(id);
        co_await hooks.noteHowAdded(id, wasAccepted, add.scanned, add.nameReleased, add.tombTaken);
        co_await hooks.refreshContacts();
        co_await hooks.openAdded(id, wasAccepted);
        co_return wasAccepted ? saved : sent;
    }
    const bool sessionGood = co_await hooks.sessionHolds(id, add.identity);
    const bool helloWaits = co_await hooks.helloWaitsFrom(add.identity);
    const bool deleted = row && rowInt(*row, "accepted") != 1 && rowInt(*row, "archived") == 1;
    const bool answerNow =
        helloWaits || (asked && !deleted && row && lowered(rowTextOr(*row, "xpub")) == keyHex);
    co_await upsert(rowOnion, keyHex);
    const std::string fc = add.fc.value_or("");
    if (!sessionGood && !answerNow) {
        co_await hooks.sawIdentity(id, add.identity);
        if (!answers) co_await hooks.noteOldPeer("05" + keyHex, fc, add.classic);
        co_await hooks.wantHello(answers, fc, add.identity);
    }
    co_await tail(sessionGood || answerNow, asked || helloWaits);
    if (sessionGood || answerNow) co_return saved;
    co_return sent;
}

}  // namespace zenfa
