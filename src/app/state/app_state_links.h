// The user's own invite links of versions 2 and 3 (the plain forms used when
// the signed version-4 invite cannot be made), the reading of a version-4
// invite into the same link fields, and the entries through which a pasted or
// scanned link is added and a text sealed for a peer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "signal_ffi/ls_records.h"

namespace zenfa {

class SignalSession;
class VeskEngine;

// What the link builders ask of the Signal layer and the engine; by default
// the global Signal layer and the engine facade.
struct LinkSources {
    std::function<QCoro::Task<std::string>()> card;  // the prekey card, standard Base64
    std::function<std::string(int slot)> firstContactKey;
    std::function<std::string(const std::string& edPubHex)> idFromEdPub;
    std::function<std::string(const std::string& edPubHex)> onionOfKey;
};
LinkSources engineLinkSources(VeskEngine& engine, SignalSession* session = nullptr);

// "zenfa://share?id=...&onion=...&v=2&bundle=<card>".
QCoro::Task<std::string> buildVeskUriV2(std::string id, std::string onion, LinkSources sources);
// The version-3 link with the first-contact key of `slot`; the version-2 link
// when the engine has no key for it. A card that cannot be made fails.
QCoro::Task<std::string> buildVeskUriV3(std::string id, std::string onion, int slot, LinkSources sources);

// The link fields of a version-4 invite, in the order "id", "onion", "xpub",
// "fc", "v"; none without a face key, an onion key or (when `bundle`) a bundle
// block, or when the id or the onion address has the wrong shape.
using LinkFields = std::vector<std::pair<std::string, std::string>>;
std::optional<LinkFields> v4Parsed(const LsInvite& invite, const LinkSources& sources, bool bundle = true);
// Three lower-case words of 1 to 16 letters joined by "-".
bool isPeerIdShape(const std::string& id);

// The card of `session`, or of the global Signal layer.
QCoro::Task<std::string> makePreKeyBundleB64(SignalSession* session = nullptr);

// Entries that the contacts part fills: adding what a link, invite or handle
// names (answering the text to show and whether something was added), and
// sealing a text through the identity the peer knows.
struct LinkHooks {
    std::function<QCoro::Task<std::pair<std::string, bool>>(std::string text, bool scanned)> added;
    std::function<QCoro::Task<std::string>(std::string peer, std::string text, bool onlySettled)> seal;
};
LinkHooks& linkHooks();

// The text to show after adding what `text` names; "" while nobody adds links.
QCoro::Task<std::string> handleVeskUri(std::string text, bool scanned = false);
// The sealed wire text for `peer`.
QCoro::Task<std::string> signalEncrypt(std::string peer, std::string text, bool onlySettled = false);

}  // namespace zenfa
