// The engine's web requests through a SOCKS5 proxy on loopback that stands
// where tor's SOCKS port would be: records, strict pages, redirects, size
// caps, certificates, GIF files written whole or not at all, no tor, and
// hostile addresses that never leave.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "support/temp_folder.h"
#include "web/web_client.h"
#include "web_servers.h"

namespace {

using namespace std::chrono_literals;
using namespace vesk::web;
using vesk::web::test::Certificate;
using vesk::web::test::httpAnswer;
using vesk::web::test::PageServer;
using vesk::web::test::Request;
using vesk::web::test::selfSigned;
using vesk::web::test::SocksServer;
namespace fs = std::filesystem;

// Certificates for the whole run: the engine reads its trust store once.
struct Trust {
  zenfa::test::TempFolder folder;
  Certificate pages = selfSigned("pages.example");
  Certificate api = selfSigned("api.example");
  Certificate stranger = selfSigned("pages.example");  // trusted by nobody
  Trust() {
    std::ofstream(folder.file("trusted.pem")) << pages.cert << api.cert;
    // OpenSSL's own variables stand in for the system's trust store.
    ::setenv("SSL_CERT_FILE", folder.file("trusted.pem").c_str(), 1);
    ::setenv("SSL_CERT_DIR", folder.file("no-dir").c_str(), 1);
    // The page servers write to clients that may have left.
    ::signal(SIGPIPE, SIG_IGN);
  }
};
Trust& trust() {
  static Trust made;
  return made;
}

const std::string kJson = R"({"names":{"ab_c":"00"},"invite":"zenfa://share?x"})";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class WebFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    trust();
    const int port = socks.port();
    socksFrom([port] { return port; });
    webTimes({5s, 10s, 10s});
  }
  void TearDown() override {
    socksFrom(nullptr);
    webTimes({});
  }
  PageServer& serve(const std::string& host, const Certificate* certificate,
                    PageServer::Answer answer) {
    servers.push_back(std::make_unique<PageServer>(
        certificate ? std::optional<Certificate>(*certificate) : std::nullopt, std::move(answer)));
    socks.route(host, servers.back()->port());
    return *servers.back();
  }
  // Answers by path from a table; 404 for any other.
  PageServer& serveTable(const std::string& host, const Certificate& certificate,
                         std::map<std::string, std::string> table) {
    return serve(host, &certificate, [table](const Request& r) {
      auto it = table.find(r.target);
      return it == table.end() ? httpAnswer(404, "", "") : it->second;
    });
  }

  SocksServer socks;
  std::vector<std::unique_ptr<PageServer>> servers;
  zenfa::test::TempFolder folder;
};

TEST_F(WebFetch, AJsonRecordComesThroughTorOnACircuitOfItsOwn) {
  auto& api = serveTable("api.example", trust().api,
                         {{"/.well-known/zenfa.json?name=ab_c",
                           httpAnswer(200, "Content-Type: application/json\r\n", kJson)}});
  const std::string address = "https://api.example/.well-known/zenfa.json?name=ab_c";
  EXPECT_EQ(getJson(address, Lane::everyday), kJson);
  EXPECT_EQ(getJson(address, Lane::everyday), kJson);
  EXPECT_EQ(getJson(address, Lane::quiet), kJson);

  auto streams = socks.streams();
  ASSERT_EQ(streams.size(), 3u);
  for (const auto& s : streams) {
    EXPECT_EQ(s.host, "api.example");
    EXPECT_EQ(s.port, 443);
  }
  // Every request its own circuit; the quiet container's never like the others.
  EXPECT_NE(streams[0].user, streams[1].user);
  EXPECT_EQ(streams[0].user.rfind("vesk-web-", 0), 0u) << streams[0].user;
  EXPECT_EQ(streams[1].user.rfind("vesk-web-", 0), 0u) << streams[1].user;
  EXPECT_EQ(streams[2].user.rfind("vesk-quiet-web-", 0), 0u) << streams[2].user;

  auto requests = api.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_NE(requests[0].head.find("Host: api.example\r\n"), std::string::npos) << requests[0].head;
  EXPECT_EQ(requests[0].head.find("Cookie"), std::string::npos);
  EXPECT_EQ(requests[0].head.find("User-Agent"), std::string::npos);
}

TEST_F(WebFetch, RequestsAtTheSameTimeEachGetTheirOwnAnswer) {
  serve("api.example", &trust().api, [](const Request& r) {
    return httpAnswer(200, "Content-Type: application/json\r\n", "[\"" + r.target + "\"]");
  });
  std::vector<std::string> answers(6);
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    workers.emplace_back([&answers, i] {
      answers[i] = getJson("https://api.example/n/" + std::to_string(i),
                           i % 2 ? Lane::quiet : Lane::everyday);
    });
  }
  for (auto& w : workers) w.join();
  for (std::size_t i = 0; i < answers.size(); ++i)
    EXPECT_EQ(answers[i], "[\"/n/" + std::to_string(i) + "\"]");
  std::set<std::string> users;
  for (const auto& s : socks.streams()) users.insert(s.user);
  EXPECT_EQ(users.size(), answers.size());
}

TEST_F(WebFetch, AJsonFetchAnswersOnlyWithJson) {
  const std::string json = "Content-Type: application/json\r\n";
  serveTable("api.example", trust().api,
             {{"/gone", httpAnswer(404, json, R"({"error":"no"})")},
              {"/busy", httpAnswer(429, json, "{}")},
              {"/page", httpAnswer(200, "Content-Type: text/html\r\n", "<html></html>")},
              {"/broken", httpAnswer(200, json, "{\"a\":\"\xC3\"}")},
              {"/nul", httpAnswer(200, json, std::string("{\"a\":1}\0", 8))},
              {"/big", httpAnswer(200, json, "[" + std::string(kMaxJsonBytes, ' ') + "]")},
              {"/zipped", httpAnswer(200, json + "Content-Encoding: gzip\r\n", "{}")}});
  const std::pair<const char*, const char*> cases[] = {
      {"/gone", "error: status 404"},        {"/busy", "error: status 429"},
      {"/page", "error: not json"},          {"/broken", "error: not json"},
      {"/nul", "error: not json"},           {"/big", "error: too large"},
      {"/zipped", "error: get: bad answer"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(getJson(std::string("https://api.example") + path, Lane::everyday), expected) << path;
  }
}

TEST_F(WebFetch, TheStrictFetchTakesOnlyAnHtmlPageFromTheAddressItself) {
  const std::string html = "Content-Type: text/html; charset=utf-8\r\n";
  auto& pages = serveTable(
      "pages.example", trust().pages,
      {{"/page", httpAnswer(200, html + "Set-Cookie: id=1\r\n", "<title>Caf\xC3\xA9</title>")},
       {"/latin", httpAnswer(200, "Content-Type: text/html; charset=ISO-8859-1\r\n",
                             "<title>Caf\xE9</title>")},
       {"/mixed", httpAnswer(200, html, std::string("<b>\xFF\0x</b>", 10))},
       {"/moved", httpAnswer(302, "Location: /page\r\n", "")},
       {"/json", httpAnswer(200, "Content-Type: application/json\r\n", "{}")},
       {"/text", httpAnswer(200, "Content-Type: text/plain\r\n", "<title>x</title>")},
       {"/none", httpAnswer(200, "", "<title>x</title>")},
       {"/big", httpAnswer(200, html, std::string(kMaxPageBytes + 1, 'a'))}});
  EXPECT_EQ(getStrict("https://pages.example/page"), "<title>Caf\xC3\xA9</title>");
  EXPECT_EQ(getStrict("https://pages.example/latin"), "<title>Caf\xC3\xA9</title>");
  EXPECT_EQ(getStrict("https://pages.example/mixed"), "<b>\xEF\xBF\xBDx</b>");
  const std::pair<const char*, const char*> refused[] = {
      {"/moved", "error: redirect"}, {"/json", "error: not html"},
      {"/text", "error: not html"},  {"/none", "error: not html"},
      {"/big", "error: too large"},  {"/missing", "error: status 404"},
  };
  for (const auto& [path, expected] : refused) {
    EXPECT_EQ(getStrict(std::string("https://pages.example") + path), expected) << path;
  }
  // The redirect was not followed, and no cookie ever goes back.
  auto requests = pages.requests();
  ASSERT_EQ(requests.size(), 3u + std::size(refused));
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.head.find("Cookie:"), std::string::npos) << r.head;
    EXPECT_EQ(r.head.find("Authorization"), std::string::npos) << r.head;
  }
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const Request& r) { return r.target == "/page"; }),
            1);
}

TEST_F(WebFetch, OtherGetsFollowAFewRedirectsOverHttpsOnly) {
  const std::string json = "Content-Type: application/json\r\n";
  auto& api = serveTable("api.example", trust().api,
                         {{"/r1", httpAnswer(302, "Location: /r2\r\n", "")},
                          {"/r2", httpAnswer(301, "Location: https://pages.example/final\r\n", "")},
                          {"/loop", httpAnswer(307, "Location: /loop\r\n", "")},
                          {"/down", httpAnswer(302, "Location: http://api.example/final\r\n", "")},
                          {"/inside", httpAnswer(302, "Location: https://127.0.0.1/\r\n", "")}});
  serveTable("pages.example", trust().pages, {{"/final", httpAnswer(200, json, "[1]")}});
  EXPECT_EQ(getJson("https://api.example/r1", Lane::everyday), "[1]");
  EXPECT_EQ(getJson("https://api.example/loop", Lane::everyday), "error: redirect");
  EXPECT_EQ(getJson("https://api.example/down", Lane::everyday), "error: redirect");
  EXPECT_EQ(getJson("https://api.example/inside", Lane::everyday), "error: redirect");
  auto requests = api.requests();
  auto loops = std::count_if(requests.begin(), requests.end(),
                             [](const Request& r) { return r.target == "/loop"; });
  EXPECT_EQ(loops, 1 + kMaxRedirects);
}

TEST_F(WebFetch, PostsSendTheirJsonAndFollowNoRedirect) {
  auto& api = serve("api.example", &trust().api, [](const Request& r) {
    if (r.target == "/moved") return httpAnswer(307, "Location: /gif/v1/search\r\n", "");
    return httpAnswer(200, "Content-Type: application/json\r\n",
                      R"({"items":[],"got":)" + r.body + "}");
  });
  const std::string body = R"({"q":"cat","limit":24})";
  EXPECT_EQ(postJson("https://api.example/gif/v1/search", body, Lane::everyday),
            R"({"items":[],"got":)" + body + "}");
  EXPECT_EQ(postJson("https://api.example/moved", body, Lane::quiet), "error: redirect");
  auto requests = api.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_NE(requests[0].head.find("Content-Type: application/json\r\n"), std::string::npos)
      << requests[0].head;
  EXPECT_EQ(socks.streams()[1].user.rfind("vesk-quiet-web-", 0), 0u);

  // A body that is not JSON, or too big, never leaves.
  EXPECT_EQ(postJson("https://api.example/x", "q=cat", Lane::everyday), "error: req: bad body");
  EXPECT_EQ(postJson("https://api.example/x", "\"" + std::string(kMaxPostBytes, 'a') + "\"",
                     Lane::everyday),
            "error: req: body too large");
  EXPECT_EQ(socks.streams().size(), 2u);
}

TEST_F(WebFetch, AHostWhoseCertificateDoesNotCheckGetsNoRequest) {
  // A certificate nobody trusts, and a trusted one for another name.
  auto& untrusted =
      serveTable("pages.example", trust().stranger, {{"/", httpAnswer(200, "", "{}")}});
  auto& misnamed = serveTable("other.example", trust().api, {{"/", httpAnswer(200, "", "{}")}});
  EXPECT_EQ(getJson("https://pages.example/", Lane::everyday), "error: get: tls");
  EXPECT_EQ(getJson("https://other.example/", Lane::everyday), "error: get: tls");
  EXPECT_TRUE(untrusted.requests().empty());
  EXPECT_TRUE(misnamed.requests().empty());
}

TEST_F(WebFetch, AGifFileIsWrittenWholeOrNotAtAll) {
  std::string gif = "GIF89a";
  for (int i = 0; i < 200'000; ++i) gif.push_back(static_cast<char>(i * 7));
  serveTable("api.example", trust().api,
             {{"/gif/v1/m/a.gif", httpAnswer(200, "Content-Type: image/gif\r\n", gif)},
              {"/gif/v1/m/big.gif", httpAnswer(200, "", std::string(kMaxFileBytes + 1, 'x'))},
              {"/gif/v1/m/empty.gif", httpAnswer(200, "", "")},
              {"/gif/v1/m/cut.gif", "HTTP/1.1 200 X\r\nContent-Length: 5000\r\n\r\nGIF89a"}});
  const std::string path = folder.file("tile.part");
  EXPECT_EQ(getFile("https://api.example/gif/v1/m/a.gif", path), "ok");
  EXPECT_EQ(readFile(path), gif);
  EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"tile.part"});

  // A failed fetch leaves what was there and nothing else.
  const std::pair<const char*, const char*> failing[] = {
      {"/gif/v1/m/gone.gif", "error: status 404"},
      {"/gif/v1/m/big.gif", "error: too large"},
      {"/gif/v1/m/empty.gif", "error: empty answer"},
      {"/gif/v1/m/cut.gif", "error: get: closed"},
  };
  for (const auto& [at, expected] : failing) {
    EXPECT_EQ(getFile(std::string("https://api.example") + at, path), expected) << at;
    EXPECT_EQ(readFile(path), gif) << at;
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"tile.part"}) << at;
  }
  const std::string fresh = folder.file("fresh.part");
  EXPECT_EQ(getFile("https://api.example/gif/v1/m/gone.gif", fresh), "error: status 404");
  EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(WebFetch, AFilePathMustBeAnAbsoluteRegularFilePath) {
  serveTable("api.example", trust().api, {{"/gif/v1/m/a.gif", httpAnswer(200, "", "GIF89a")}});
  fs::create_directory(folder.file("sub"));
  std::ofstream(folder.file("target")) << "keep";
  fs::create_symlink(folder.file("target"), folder.file("link"));
  const std::string refused[] = {
      "",
      "tile.part",
      "./tile.part",
      "/",
      folder.path(),
      folder.path() + "/",
      folder.file("sub"),
      folder.file("link"),
      folder.file("sub/../tile.part"),
      folder.file("./tile.part"),
      folder.path() + "//tile.part",
      folder.file("missing/tile.part"),
      folder.file("tile\n.part"),
  };
  for (const auto& path : refused) {
    EXPECT_EQ(getFile("https://api.example/gif/v1/m/a.gif", path), "error: req: bad path") << path;
  }
  EXPECT_TRUE(socks.streams().empty());
  EXPECT_EQ(readFile(folder.file("target")), "keep");
}

TEST_F(WebFetch, WithoutTorNothingLeavesAndTheAnswerSaysTor) {
  serveTable("api.example", trust().api, {{"/", httpAnswer(200, "", "{}")}});
  int closedPort = 0;
  {
    SocksServer gone;
    closedPort = gone.port();
  }
  for (int port : {0, closedPort}) {
    socksFrom([port] { return port; });
    EXPECT_EQ(getJson("https://api.example/", Lane::everyday), kNoTor) << port;
    EXPECT_EQ(getJson("https://api.example/", Lane::quiet), kNoTor) << port;
    EXPECT_EQ(getStrict("https://api.example/"), kNoTor) << port;
    EXPECT_EQ(getText("https://api.example/"), kNoTor) << port;
    EXPECT_EQ(postJson("https://api.example/", "{}", Lane::everyday), kNoTor) << port;
    EXPECT_EQ(getFile("https://api.example/", folder.file("f")), kNoTor) << port;
  }
  EXPECT_TRUE(socks.streams().empty());
  EXPECT_FALSE(fs::exists(folder.file("f")));
}

TEST_F(WebFetch, HostileAddressesNeverReachTor) {
  const std::string hostile[] = {
      "https://user:pw@api.example/",
      "https://api.example/ x",
      "https://api.example/\r\nX-Injected: 1",
      std::string("https://api.example/\0x", 22),
      "http://api.example/",
      "https://localhost/",
      "https://127.0.0.1:9050/",
      "file:///etc/passwd",
      "api.example/x",
  };
  for (const auto& address : hostile) {
    EXPECT_EQ(getJson(address, Lane::everyday), kBadAddress) << address;
    EXPECT_EQ(getJson(address, Lane::quiet), kBadAddress) << address;
    EXPECT_EQ(getStrict(address), kBadAddress) << address;
    EXPECT_EQ(getText(address), kBadAddress) << address;
    EXPECT_EQ(postJson(address, "{}", Lane::everyday), kBadAddress) << address;
    EXPECT_EQ(getFile(address, folder.file("f")), kBadAddress) << address;
  }
  EXPECT_TRUE(socks.streams().empty());
}

TEST_F(WebFetch, UnreachableAndSilentHostsAreNotTorsFault) {
  serve("slow.example", nullptr, [](const Request&) { return std::string("hang"); });
  // Tor could not reach the host: not "error: tor", which would blame tor itself.
  EXPECT_EQ(getJson("https://nowhere.example/", Lane::everyday), "error: get: unreachable");
  webTimes({5s, 1s, 1s});
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(getText("http://" + std::string(56, 's') + ".onion/version.json"),
            "error: get: unreachable");
  socks.route(std::string(56, 's') + ".onion", servers.back()->port());
  EXPECT_EQ(getText("http://" + std::string(56, 's') + ".onion/version.json"),
            "error: get: timeout");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

TEST_F(WebFetch, AnOnionHostIsReachedOverPlainHttp) {
  const std::string onion = std::string(56, 'b') + ".onion";
  auto& host = serve(onion, nullptr, [](const Request& r) {
    return httpAnswer(200, "Content-Type: text/plain\r\n",
                      r.target == "/version.json" ? "{\"v\":\"2.1\"}" : "c2ln");
  });
  EXPECT_EQ(getText("http://" + onion + "/version.json"), "{\"v\":\"2.1\"}");
  EXPECT_EQ(getText("http://" + onion + "/version.json.sig"), "c2ln");
  ASSERT_EQ(host.requests().size(), 2u);
  EXPECT_EQ(socks.streams()[0].port, 80);
  EXPECT_NE(host.requests()[0].head.find("Host: " + onion + "\r\n"), std::string::npos);
}

}  // namespace
