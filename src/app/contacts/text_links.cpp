#include "app/contacts/text_links.h"

#include <exception>

#include "app/db/rows/row_text.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {

// The length of a percent-encoded white space ending at `end`, or 0.
std::size_t encodedSpaceBefore(std::string_view s, std::size_t end) {
    if (end < 3 || s[end - 3] != '%') return 0;
    const char a = s[end - 2], b = s[end - 1];
    if (a == '2' && b == '0') return 3;
    if (a == '0' && (b == '9' || b == 'A' || b == 'a' || b == 'D' || b == 'd')) return 3;
    return 0;
}

void noteKin(const LinkKinHooks& hooks, const std::string& text) {
    if (hooks.note) hooks.note(text);
    trace(text);
}

}  // namespace

std::string outsideLinkText(std::string_view uri) {
    std::size_t end = uri.size();
    while (std::size_t n = encodedSpaceBefore(uri, end)) end -= n;
    return std::string(uri.substr(0, end));
}

std::optional<LinkParts> linkPartsOf(const std::string& text, const V4Reader& readV4, const V4Mapper& v4Parsed) {
    try {
        if (auto parts = parseVeskUri(text)) return parts;
        if (!isV4Link(text)) return std::nullopt;
        const auto read = readV4(text);
        const LsInvite* invite = std::get_if<LsInvite>(&read);
        if (!invite) return std::nullopt;
        if (auto parts = v4Parsed(*invite, true)) return parts;
        if (!invite->block) return v4Parsed(*invite, false);
    } catch (const std::exception& e) {
        trace("link parts: " + exceptionTypeName(e));
    }
    return std::nullopt;
}

QCoro::Task<std::pair<LinkKin, std::string>> linkKinOfParts(LinkParts parts, LinkKinHooks hooks) {
    const std::string id = parts.id;
    const std::optional<LsBytes> identity = hooks.linkIdentity(parts);
    const std::optional<RowMap> row = co_await hooks.getContact(id);
    const std::optional<LsBytes> bound = co_await hooks.boundIdentity(id);
    std::string name = row ? trimmed(rowTextOr(*row, "nickname")) : std::string();
    if (name.empty()) name = id;

    if (!bound || (identity && *identity == *bound)) {
        if (!bound) {
            const bool answer25 = co_await hooks.tombed(id);
            if (answer25) co_return std::pair{LinkKin::claimed, id};
        }
        if (row && rowInt(*row, "accepted") == 1 && rowInt(*row, "blocked") != 1)
            co_return std::pair{LinkKin::kept, name};
        const RowList accepted = co_await hooks.acceptedContacts();
        for (const auto& other : accepted) {
            if (rowTextOr(other, "vesk_id") == id) continue;
            if (trimmed(rowTextOr(other, "nickname")) == id) co_return std::pair{LinkKin::lookalike, id};
        }
        co_return std::pair{LinkKin::stranger, id};
    }
    NameHold hold = NameHold::kept;
    if (identity) hold = co_await hooks.nameHold(id, row);
    switch (hold) {
        case NameHold::kept:
            co_return std::pair{row && rowInt(*row, "verified") == 1 ? LinkKin::verified : LinkKin::otherKey, name};
        case NameHold::ask:
            co_return std::pair{LinkKin::claimed, name};
        case NameHold::free:
            break;
    }
    co_return std::pair{LinkKin::stranger, id};
}

QCoro::Task<std::pair<LinkKin, std::string>> linkKinOf(std::string text, LinkKinHooks hooks) {
    std::optional<LinkParts> parts;
    try {
        parts = hooks.partsOf(text);
    } catch (const std::exception& e) {
        noteKin(hooks, "link parts: " + exceptionTypeName(e));
    }
    if (!parts) co_return std::pair{LinkKin::stranger, std::string()};
    const std::string id = parts->id;
    std::exception_ptr failed;
    try {
        if (!hooks.quiet()) {
            if (hooks.afterClose) co_await hooks.afterClose();
            if (hooks.hidden && hooks.hidden(id)) co_return std::pair{LinkKin::stranger, id};
        }
        co_return co_await linkKinOfParts(std::move(*parts), hooks);
    } catch (...) {
        failed = std::current_exception();
    }
    try {
        std::rethrow_exception(failed);
    } catch (const std::exception& e) {
        noteKin(hooks, "link kin: " + exceptionTypeName(e));
    } catch (...) {
        noteKin(hooks, "link kin: unknown");
    }
    co_return std::pair{LinkKin::stranger, id};
}

}  // namespace zenfa
