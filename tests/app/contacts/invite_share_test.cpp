// Web invite links both ways and the share text.
#include <gtest/gtest.h>

#include "app/contacts/invite_share.h"

namespace zenfa {
namespace {

constexpr std::string_view kHost = "relay.example";

TEST(InviteShare, WebFormOfALink) {
    EXPECT_EQ(webInviteOf("zenfa://share?v=4&i=AbC-_", kHost), "https://relay.example/i#v=4&i=AbC-_");
    EXPECT_EQ(webInviteOf("zenfa://share?id=a-b-c&onion=x&card=Q+/=&v=2", kHost),
              "https://relay.example/i#id=a-b-c&onion=x&card=Q+/=&v=2");
    for (const char* bad : {"zenfa://share?", "zenfa://share?v=4&i=a b", "zenfa://share?v=4#x", "zenfa://room?id=1",
                            "zenfa://share?v=4\xC2\xA0"})
        EXPECT_FALSE(webInviteOf(bad, kHost)) << bad;
}

TEST(InviteShare, WebFormsInTextTurnBack) {
    struct Case {
        const char* text;
        const char* back;
    } cases[] = {
        {"https://relay.example/i#v=4&i=Ab", "zenfa://share?v=4&i=Ab"},
        {"add me (https://relay.example/i#v=4&i=Ab) now", "add me (zenfa://share?v=4&i=Ab) now"},
        {"HTTPS://RELAY.Example/i?v=4&i=Ab", "zenfa://share?v=4&i=Ab"},
        {"\xE2\x80\x8Fhttps://relay.example/i#v=4&i=Ab!", "\xE2\x80\x8Fzenfa://share?v=4&i=Ab!"},
        {"xhttps://relay.example/i#v=4&i=Ab", "xhttps://relay.example/i#v=4&i=Ab"},
        {"1https://relay.example/i#v=4", "1https://relay.example/i#v=4"},
        {"https://relay.example/i#", "https://relay.example/i#"},
        {"https://relay.example/in#v=4", "https://relay.example/in#v=4"},
        {"https://relay.example.evil/i#v=4", "https://relay.example.evil/i#v=4"},
        {"a https://relay.example/i#v=1 b \"https://relay.example/i#v=2\"", "a zenfa://share?v=1 b \"zenfa://share?v=2\""},
    };
    for (const auto& c : cases) EXPECT_EQ(zenfaInviteOf(c.text, kHost), c.back) << c.text;
}

TEST(InviteShare, ShareTextUsesTheWebFormAndNotesVersionFour) {
    const std::string v4 = inviteShareText("ana-bo-cy", "zenfa://share?v=4&i=AAAA", kHost, "https://get.example");
    EXPECT_EQ(v4,
              "Add me on Zenfa. My name there is ana-bo-cy\n\nTap to add me:\nhttps://relay.example/i#v=4&i=AAAA\n\n"
              "No Zenfa yet? Get it here:\nhttps://get.example\n\nZenfa is a private messenger. No phone number, no "
              "email.\nNeeds Zenfa 0.6 or newer.");
    const std::string v3 = inviteShareText("ana-bo-cy", "zenfa://share?id=ana-bo-cy&onion=x&card=y&fc=z&v=3", kHost, "p");
    EXPECT_EQ(v3.find("0.6"), std::string::npos);
    EXPECT_NE(v3.find("https://relay.example/i#id=ana-bo-cy"), std::string::npos);
}

}  // namespace
}  // namespace zenfa
