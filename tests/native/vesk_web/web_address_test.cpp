// Reading the addresses of web requests: what is taken and in which form,
// what is refused, and where redirects may lead.
#include <gtest/gtest.h>

#include <string>

#include "web/web_address.h"

namespace {

using vesk::web::parseWebAddress;
using vesk::web::redirectTarget;

const std::string kOnion = std::string(56, 'a') + ".onion";

TEST(WebAddress, TakesPublicHttpsAndOnionHttpInANormalForm) {
  struct Case {
    std::string given, host;
    int port;
    std::string target;
    bool tls, onion;
  } cases[] = {
      {"https://Example.COM", "example.com", 443, "/", true, false},
      {"HTTPS://example.com:8443/a/b?c=d#frag", "example.com", 8443, "/a/b?c=d", true, false},
      {"https://example.com?x=1", "example.com", 443, "/?x=1", true, false},
      {"https://93.184.216.34/", "93.184.216.34", 443, "/", true, false},
      {"https://[2606:4700::1111]:444/p", "2606:4700::1111", 444, "/p", true, false},
      {"http://" + kOnion + "/x", kOnion, 80, "/x", false, true},
      {"http://www." + kOnion, "www." + kOnion, 80, "/", false, true},
      {"https://example.com/Stra\xC3\x9F"
       "e?q=%41",
       "example.com", 443, "/Stra%C3%9Fe?q=%41", true, false},
      {"https://example.com/a|b", "example.com", 443, "/a%7Cb", true, false},
  };
  for (const auto& c : cases) {
    auto at = parseWebAddress(c.given);
    ASSERT_TRUE(at) << c.given;
    EXPECT_EQ(at->host, c.host) << c.given;
    EXPECT_EQ(at->port, c.port) << c.given;
    EXPECT_EQ(at->target, c.target) << c.given;
    EXPECT_EQ(at->tls, c.tls) << c.given;
    EXPECT_EQ(at->onion, c.onion) << c.given;
  }
  EXPECT_EQ(parseWebAddress("https://example.com:8443/a")->hostHeader(), "example.com:8443");
  EXPECT_EQ(parseWebAddress("https://[2606:4700::1111]/")->hostHeader(), "[2606:4700::1111]");
  EXPECT_EQ(parseWebAddress("https://example.com:443/a")->text(), "https://example.com/a");
}

TEST(WebAddress, RefusesHostileAndMalformedAddresses) {
  const std::string cases[] = {
      "",
      "example.com",
      "https://",
      "https:///path",
      "ftp://example.com/",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "http://example.com/",  // plain http to the open web
      "https://user@example.com/",
      "https://user:pass@example.com/",
      "https://example.com@evil.example/",
      "https://exa mple.com/",
      "https://example.com/a b",
      "https://example.com/a\tb",
      "https://example.com/a\r\nHost: evil.example",
      "https://example.com/a\nb",
      std::string("https://example.com/a\0b", 23),
      "https://example.com/\x7f",
      "https://example.com\\@evil.example/",
      "https://example.com/a\\b",
      "https://example.com:0/",
      "https://example.com:65536/",
      "https://example.com:/",
      "https://example.com:8a/",
      "https://example.com:1:2/",
      "https://example.com/%zz",
      "https://example.com/%4",
      "https://localhost/",
      "https://a.localhost/",
      "https://127.0.0.1/",
      "https://10.1.2.3/",
      "https://192.168.1.1/",
      "https://172.16.0.1/",
      "https://169.254.169.254/latest",
      "https://0.0.0.0/",
      "https://2130706433/",
      "https://1.2.3.004/",
      "https://[::1]/",
      "https://[::ffff:127.0.0.1]/",
      "https://[fe80::1]/",
      "https://[fd00::1]/",
      "https://[fe80::1%25eth0]/",
      "https://[example.com]/",
      "https://exa_mple.com/",
      "https://-example.com/",
      "https://example..com/",
      "https://example.com./",
      "https://ex%61mple.com/",
      "https://example.com.exit/",
      "https://x.noconnect/",
      "https://short.onion/",
      "http://onion/",
      "https://\xC3\xA9xample.com/",
      "https://example.com/\xC3",  // not UTF-8
      "https://example.com/" + std::string(9000, 'a'),
  };
  for (const auto& c : cases) EXPECT_FALSE(parseWebAddress(c)) << c;
}

TEST(WebAddress, RedirectsLeadOnlyWhereAnAddressCouldGo) {
  auto from = *parseWebAddress("https://example.com/dir/page?x=1");
  struct Case {
    const char* location;
    const char* lands;  // nullptr: refused
  } cases[] = {
      {"https://other.example/new", "https://other.example/new"},
      {"//other.example/x", "https://other.example/x"},
      {"/top?y=2", "https://example.com/top?y=2"},
      {"next", "https://example.com/dir/next"},
      {"../up", "https://example.com/dir/../up"},
      {"http://example.com/", nullptr},
      {"http://other.example/", nullptr},
      {"https://127.0.0.1/", nullptr},
      {"https://user@other.example/", nullptr},
      {"ftp://example.com/", nullptr},
      {"", nullptr},
      {"/a b", nullptr},
  };
  for (const auto& c : cases) {
    auto to = redirectTarget(from, c.location);
    if (!c.lands) {
      EXPECT_FALSE(to) << c.location;
    } else {
      ASSERT_TRUE(to) << c.location;
      EXPECT_EQ(to->text(), c.lands) << c.location;
    }
  }
  // From an onion host plain http stays possible, to onion hosts only.
  auto onion = *parseWebAddress("http://" + kOnion + "/a");
  EXPECT_TRUE(redirectTarget(onion, "/b"));
  EXPECT_TRUE(redirectTarget(onion, "https://example.com/"));
  EXPECT_FALSE(redirectTarget(onion, "http://example.com/"));
}

}  // namespace
