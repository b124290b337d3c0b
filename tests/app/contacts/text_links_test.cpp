// Classing contact links met in texts against the user's contacts, through
// the real share-link reader and a small table of contacts.
#include <gtest/gtest.h>

#include "app/contacts/text_links.h"
#include "support/event_loop.h"

namespace zenfa {
namespace {

using test::runTask;

const std::string kKeyA(64, 'a'), kKeyB(64, 'b');

std::string link(const std::string& id, const std::string& xpub) {
    return "zenfa://share?id=" + id + "&onion=abc.onion&xpub=" + xpub;
}

LsBytes keyOf(const std::string& hex) {
    LsBytes out{5};
    out.insert(out.end(), hex.begin(), hex.end());
    return out;
}

struct Contact {
    std::string id, nickname;
    std::optional<std::string> boundKey;
    int accepted = 1, blocked = 0, verified = 0;
};

struct World {
    std::vector<Contact> contacts;
    std::set<std::string> tombs, hiddenIds;
    NameHold hold = NameHold::kept;
    bool quiet = false;

    const Contact* find(const std::string& id) const {
        for (const auto& c : contacts)
            if (c.id == id) return &c;
        return nullptr;
    }
    LinkKinHooks hooks() const {
        LinkKinHooks h;
        h.partsOf = [](const std::string& text) { return parseVeskUri(text); };
        h.quiet = [this] { return quiet; };
        h.hidden = [this](const std::string& id) { return hiddenIds.contains(id); };
        h.linkIdentity = [](const LinkParts& p) -> std::optional<LsBytes> {
            if (!p.xpub) return std::nullopt;
            return keyOf(*p.xpub);
        };
        h.getContact = [this](std::string id) -> QCoro::Task<std::optional<RowMap>> {
            const Contact* c = find(id);
            if (!c) co_return std::nullopt;
            co_return RowMap{{"vesk_id", c->id}, {"nickname", c->nickname}, {"accepted", std::int64_t(c->accepted)},
                             {"blocked", std::int64_t(c->blocked)}, {"verified", std::int64_t(c->verified)}};
        };
        h.boundIdentity = [this](std::string id) -> QCoro::Task<std::optional<LsBytes>> {
            const Contact* c = find(id);
            if (!c || !c->boundKey) co_return std::nullopt;
            co_return keyOf(*c->boundKey);
        };
        h.tombed = [this](std::string id) -> QCoro::Task<bool> { co_return tombs.contains(id); };
        h.acceptedContacts = [this]() -> QCoro::Task<RowList> {
            RowList rows;
            for (const auto& c : contacts)
                if (c.accepted == 1) rows.push_back({{"vesk_id", c.id}, {"nickname", c.nickname}});
            co_return rows;
        };
        h.nameHold = [this](std::string, std::optional<RowMap>) -> QCoro::Task<NameHold> { co_return hold; };
        return h;
    }
};

TEST(LinkKinOf, ClassesAgainstContacts) {
    World world;
    world.contacts = {
        {"ann-bee-cat", "Ann", kKeyA},
        {"old-blk-one", "", kKeyA, 1, 1},
        {"ver-ifi-ed", "Vera", kKeyA, 1, 0, 1},
        // Names the user gave that look like other people's words.
        {"zed-zed-zed", "tom-tim-tam"},
        {"yak-yak-yak", " tim-tom-tum "},
        {"cyr-ill-ic", "\xD0\xB0" "bc-def-ghi"},  // Cyrillic a in front
        {"gre-ek-one", "\xCE\xBF" "ne-two-six"},  // Greek omicron
    };
    world.tombs = {"tom-bed-one"};
    struct Case {
        std::string text;
        LinkKin kin;
        std::string name;
    } cases[] = {
        {link("ann-bee-cat", kKeyA), LinkKin::kept, "Ann"},
        {link("ann-bee-cat", kKeyB), LinkKin::otherKey, "Ann"},
        {link("ver-ifi-ed", kKeyB), LinkKin::verified, "Vera"},
        {link("old-blk-one", kKeyA), LinkKin::stranger, "old-blk-one"},  // same key, but blocked
        {link("old-blk-one", kKeyB), LinkKin::otherKey, "old-blk-one"},
        {link("tom-bed-one", kKeyB), LinkKin::claimed, "tom-bed-one"},
        {link("tom-tim-tam", kKeyB), LinkKin::lookalike, "tom-tim-tam"},
        {link("tim-tom-tum", kKeyB), LinkKin::lookalike, "tim-tom-tum"},  // trimmed nickname
        // A nickname in another script only looks the same: not the same words.
        {link("abc-def-ghi", kKeyB), LinkKin::stranger, "abc-def-ghi"},
        {link("one-two-six", kKeyB), LinkKin::stranger, "one-two-six"},
        {link("new-per-son", kKeyB), LinkKin::stranger, "new-per-son"},
        // Links in other scripts, or of another shape, are no contact links.
        {link("\xD0\xB0nn-bee-cat", kKeyA), LinkKin::stranger, ""},
        {link("Ann-bee-cat", kKeyA), LinkKin::stranger, ""},
        {"https://example.org/ann-bee-cat", LinkKin::stranger, ""},
        {link("ann-bee-cat", kKeyA) + "&id=ann-bee-cat", LinkKin::stranger, ""},
    };
    for (const auto& c : cases) {
        auto [kin, name] = runTask(linkKinOf(c.text, world.hooks()));
        EXPECT_EQ(kin, c.kin) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
    }
}

TEST(LinkKinOf, HoldsAndHiddenChats) {
    World world;
    world.contacts = {{"ann-bee-cat", "Ann", kKeyA, 0}};
    world.hold = NameHold::ask;
    EXPECT_EQ(runTask(linkKinOf(link("ann-bee-cat", kKeyB), world.hooks())), std::pair(LinkKin::claimed, std::string("Ann")));
    world.hold = NameHold::free;
    EXPECT_EQ(runTask(linkKinOf(link("ann-bee-cat", kKeyB), world.hooks())),
              std::pair(LinkKin::stranger, std::string("ann-bee-cat")));
    // A chat hidden in the shut vault is a stranger, whatever it is.
    world.contacts = {{"ann-bee-cat", "Ann", kKeyA}};
    world.hiddenIds = {"ann-bee-cat"};
    EXPECT_EQ(runTask(linkKinOf(link("ann-bee-cat", kKeyA), world.hooks())).first, LinkKin::stranger);
    world.quiet = true;  // the quiet container has no shut vault to hide in
    EXPECT_EQ(runTask(linkKinOf(link("ann-bee-cat", kKeyA), world.hooks())).first, LinkKin::kept);
}

TEST(LinkKinOf, FailuresEndAsStrangers) {
    World world;
    auto hooks = world.hooks();
    hooks.getContact = [](std::string) -> QCoro::Task<std::optional<RowMap>> {
        throw std::runtime_error("db");
        co_return std::nullopt;
    };
    std::vector<std::string> notes;
    hooks.note = [&](const std::string& t) { notes.push_back(t); };
    EXPECT_EQ(runTask(linkKinOf(link("ann-bee-cat", kKeyA), hooks)),
              std::pair(LinkKin::stranger, std::string("ann-bee-cat")));
    EXPECT_EQ(notes, std::vector<std::string>{"link kin: runtime_error"});
}

TEST(LinkPartsOf, ShareLinksThenInvites) {
    std::vector<bool> asked;
    V4Mapper mapper = [&](const LsInvite&, bool needBundle) -> std::optional<LinkParts> {
        asked.push_back(needBundle);
        if (needBundle) return std::nullopt;
        return LinkParts{"v4--from-face", "x.onion", "4"};
    };
    V4Reader faulty = [](const std::string&) -> std::variant<LsInvite, InviteFault> { return InviteFault::expired; };
    V4Reader bare = [](const std::string&) -> std::variant<LsInvite, InviteFault> { return LsInvite{}; };
    V4Reader throwing = [](const std::string&) -> std::variant<LsInvite, InviteFault> {
        throw std::runtime_error("library");
    };
    EXPECT_EQ(linkPartsOf(link("ann-bee-cat", kKeyA), faulty, mapper)->id, "ann-bee-cat");
    const std::string v4 = "zenfa://share?v=4&i=AAAA";
    EXPECT_FALSE(linkPartsOf(v4, faulty, mapper));
    EXPECT_FALSE(linkPartsOf(v4, throwing, mapper));
    EXPECT_EQ(linkPartsOf(v4, bare, mapper)->id, "v4--from-face");  // no prekey block: the bare map
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    EXPECT_FALSE(linkPartsOf("zenfa://room?id=1", bare, mapper));
}

TEST(OutsideLinkText, DropsEncodedTrailingSpace) {
    EXPECT_EQ(outsideLinkText("zenfa://share?id=a%20%0A"), "zenfa://share?id=a");
    EXPECT_EQ(outsideLinkText("zenfa://share?id=a%09%0d%0D%0a"), "zenfa://share?id=a");
    EXPECT_EQ(outsideLinkText("zenfa://share?id=a%20b"), "zenfa://share?id=a%20b");
    EXPECT_EQ(outsideLinkText("zenfa://x%2"), "zenfa://x%2");
    EXPECT_EQ(outsideLinkText("%0B"), "%0B");
    EXPECT_EQ(outsideLinkText("%20"), "");
}

}  // namespace
}  // namespace zenfa
