#include "app/contacts/add_from_link.h"

#include "app/contacts/handle_registry.h"
#include "app/contacts/invite_share.h"
#include "app/db/rows/row_text.h"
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

}  // namespace zenfa
