// Contact links met in message texts or handed over by the platform: how a
// link relates to the contacts the user has (a kept contact, someone known
// under another key, a name given back, a look-alike of a contact's name, or
// a stranger), the parts of a link for the views that draw it, and the text
// of an outside deep link.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <QCoroTask>

#include "app/contacts/invite_format.h"
#include "app/db/rows/contact_rows.h"

namespace zenfa {

enum class LinkKin { stranger, kept, verified, otherKey, claimed, lookalike };

// The parts of a contact link: a share link of versions 1 to 3 as it reads,
// or the map a version-4 invite gives ("v" = "4").
using LinkParts = VeskUri;

// The link text of an outside deep link without a trailing run of
// percent-encoded tabs, line feeds, carriage returns and spaces.
std::string outsideLinkText(std::string_view uri);

// The parts of a link for the views: a share link as it reads, else the map
// of a version-4 invite (without its prekey block when it carries none);
// none for anything else, and for an invite that does not read.
using V4Reader = std::function<std::variant<LsInvite, InviteFault>(const std::string& link)>;
using V4Mapper = std::function<std::optional<LinkParts>(const LsInvite& invite, bool needBundle)>;
std::optional<LinkParts> linkPartsOf(const std::string& text, const V4Reader& readV4, const V4Mapper& v4Parsed);

struct LinkKinHooks {
    // The parts of a link, none for text that is no contact link.
    std::function<std::optional<LinkParts>(const std::string& text)> partsOf;
    std::function<bool()> quiet;
    std::function<QCoro::Task<>()> afterClose;
    // A chat hidden in the shut vault.
    std::function<bool(const std::string& id)> hidden;
    // The identity key a link names: from its bundle, else from its xpub.
    std::function<std::optional<LsBytes>(const LinkParts& parts)> linkIdentity;
    std::function<QCoro::Task<std::optional<RowMap>>(std::string id)> getContact;
    std::function<QCoro::Task<std::optional<LsBytes>>(std::string id)> boundIdentity;
    std::function<QCoro::Task<bool>(std::string id)> tombed;
    std::function<QCoro::Task<RowList>()> acceptedContacts;
    std::function<QCoro::Task<NameHold>(std::string id, std::optional<RowMap> row)> nameHold;
    std::function<void(const std::string&)> note;
};

// How the link in `text` relates to the user's contacts, with the name to show.
QCoro::Task<std::pair<LinkKin, std::string>> linkKinOf(std::string text, LinkKinHooks hooks);
QCoro::Task<std::pair<LinkKin, std::string>> linkKinOfParts(LinkParts parts, LinkKinHooks hooks);

}  // namespace zenfa
