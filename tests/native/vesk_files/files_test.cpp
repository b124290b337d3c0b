// File drops as the program reaches them: libvesk.so loaded with dlopen,
// offering and fetching through a drop host on loopback.
#include <gtest/gtest.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>

#include <utility>  // before Asio, which needs std::exchange
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "drop_host.h"
#include "idle_socket.h"
#include "engine_library.h"
#include "file_bytes.h"
#include "relay_process.h"
#include "support/test_paths.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

using vesk::files::test::randomBytes;
using vesk::files::test::readFile;
using vesk::files::test::writeFile;
std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[32];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}
std::string hexToken(unsigned seed) {
  std::string raw = randomBytes(32, seed);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  return hex;
}
bool isHex(const Json& value, std::size_t length) {
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}
bool leftovers(const std::string& path) {
  return fs::exists(path) || fs::exists(path + ".part") || fs::exists(path + ".open");
}

class FileDrops : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.loaded()) << dlerror();
    ASSERT_GE(sodium_init(), 0);
    startHost({});
    // The loopback host is reached straight, which only "balanced" allows.
    ASSERT_EQ(lib.call("VeskSetTransportMode", "balanced"), "ok");
  }

  void startHost(vesk::files::DropHostOptions options) {
    host.reset();
    options.root = folder.file("host");
    host = std::make_unique<vesk::files::DropHost>(options);
    ASSERT_TRUE(host->start()) << host->error();
    ASSERT_EQ(lib.call("VeskFileInit", Json{{"f1", host->url()}}.dump().c_str()), "ok");
  }

  static std::string sendJob(const std::string& path, const std::string& uid, std::vector<std::string> members) {
    return Json{{"path", path}, {"uid", uid}, {"members", members}, {"host", "f1"}}.dump();
  }
  std::string send(const std::string& path, const std::string& uid, std::vector<std::string> members) {
    return lib.call("VeskFileSend", sendJob(path, uid, std::move(members)).c_str());
  }
  // The fetch job that the program builds from a drop frame.
  static Json fetchJob(const Json& sent, const std::string& path, const std::string& token) {
    return Json{{"host", "f1"},        {"id", sent["id"]},   {"key", sent["key"]}, {"size", sent["size"]},
                {"chunks", sent["chunks"]}, {"path", path}, {"token", token},     {"sum", sent["sum"]},
                {"blind", false}};
  }
  std::string fetch(const Json& job) { return lib.call("VeskFileFetch", job.dump().c_str()); }

  // A file offered to "alice" and "bob", with the send answer.
  Json offer(const std::string& name, std::size_t size, const std::string& uid) {
    const std::string path = folder.file(name);
    writeFile(path, randomBytes(size, static_cast<unsigned>(size)));
    Json sent = Json::parse(send(path, uid, {"alice", "bob"}), nullptr, false);
    EXPECT_TRUE(sent.is_object()) << sent;
    return sent;
  }

  vesk::relay::test::EngineLibrary lib;
  zenfa::test::TempFolder folder;
  std::unique_ptr<vesk::files::DropHost> host;
};

TEST_F(FileDrops, OfferedFileArrivesWholeForEachRecipientAndTheHostSeesOnlySealedChunks) {
  // 19 chunks, padded to 20: the last real chunk is partial.
  const std::string original = randomBytes(18 * 65'536 + 1'234, 7);
  const std::string path = folder.file("photo.bin");
  writeFile(path, original);
  Json sent = Json::parse(send(path, "m-1", {"alice", "bob"}), nullptr, false);
  ASSERT_TRUE(sent.is_object()) << sent;
  EXPECT_TRUE(isHex(sent["id"], 32));
  EXPECT_TRUE(isHex(sent["key"], 64));
  EXPECT_EQ(sent["size"], original.size());
  EXPECT_EQ(sent["chunks"], 20);
  EXPECT_EQ(sent["sum"], sha256Hex(original));
  EXPECT_EQ(sent["sent"], true);
  ASSERT_TRUE(isHex(sent["tokens"]["alice"], 64) && isHex(sent["tokens"]["bob"], 64)) << sent;
  EXPECT_NE(sent["tokens"]["alice"], sent["tokens"]["bob"]);

  // The host holds 20 equal sealed chunks and none of the file's bytes.
  const std::string stored = readFile(folder.file("host/" + sent["id"].get<std::string>() + ".data"));
  EXPECT_EQ(stored.size(), 20u * 65'552u);
  EXPECT_EQ(stored.find(original.substr(65'536, 64)), std::string::npos);
  EXPECT_EQ(stored.find(std::string(64, '\0')), std::string::npos) << "padding chunks leave sealed";

  for (const char* who : {"alice", "bob"}) {
    const std::string target = folder.file(std::string("in_") + who);
    ASSERT_EQ(fetch(fetchJob(sent, target, sent["tokens"][who])), "ok") << who;
    EXPECT_TRUE(readFile(target) == original) << who;
    EXPECT_FALSE(fs::exists(target + ".part") || fs::exists(target + ".open"));
  }
  const std::string id = sent["id"];
  EXPECT_EQ(lib.call("VeskFileGot", "f1", id.c_str(), sent["tokens"]["alice"].get<std::string>().c_str()), "ok");
  EXPECT_EQ(lib.call("VeskFileGot", "f1", id.c_str(), hexToken(3).c_str()), "error: denied");
  // The last recipient's notice lets the host forget the drop.
  EXPECT_EQ(lib.call("VeskFileGot", "f1", id.c_str(), sent["tokens"]["bob"].get<std::string>().c_str()), "ok");
  EXPECT_EQ(fetch(fetchJob(sent, folder.file("late"), sent["tokens"]["bob"])), "error: gone");
}

TEST_F(FileDrops, TokensOnlyOpenTheirOwnDrop) {
  Json first = offer("a.bin", 70'000, "m-a");
  Json second = offer("b.bin", 90'000, "m-b");
  const std::string target = folder.file("in");
  struct Case {
    const char* name;
    std::string token;
  } cases[] = {
      {"a made-up token", hexToken(9)},
      {"a token of another drop", second["tokens"]["alice"]},
      {"no token", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fetch(fetchJob(first, target, c.token)), "error: denied") << c.name;
    EXPECT_FALSE(leftovers(target)) << c.name;
  }
}

TEST_F(FileDrops, AFileThatDoesNotCheckIsRefusedAndLeavesNothing) {
  struct Case {
    const char* name;
    bool tamperChunk;
    bool wrongSum;
  } cases[] = {{"a changed chunk at the host", true, false}, {"a digest that does not match", false, true}};
  int n = 0;
  for (const auto& c : cases) {
    Json sent = offer("t" + std::to_string(n) + ".bin", 200'000 + n, "m-t" + std::to_string(n));
    ++n;
    if (c.tamperChunk) {
      std::fstream data(folder.file("host/" + sent["id"].get<std::string>() + ".data"),
                        std::ios::in | std::ios::out | std::ios::binary);
      // Flip bits rather than write a value: a byte that already held it
      // (one time in 256) would leave the chunk as it was.
      data.seekg(65'552 + 100);
      const char was = char(data.get());
      data.seekp(65'552 + 100);
      data.put(char(was ^ 0x5a));
    }
    Json job = fetchJob(sent, folder.file("in"), sent["tokens"]["alice"]);
    if (c.wrongSum) job["sum"] = std::string(64, 'a');
    EXPECT_EQ(fetch(job), "error: bad") << c.name;
    EXPECT_FALSE(leftovers(folder.file("in"))) << c.name;
  }
}

TEST_F(FileDrops, OnlyTheOwnerTakesADropBack) {
  const std::string path = folder.file("v.bin");
  writeFile(path, randomBytes(100'000, 5));
  Json sent = Json::parse(send(path, "m-v", {"alice"}));
  // The values of the same file and uid, as the program asks before a take-back.
  Json values = Json::parse(lib.call("VeskFileValues", sendJob(path, "m-v", {"-"}).c_str()), nullptr, false);
  ASSERT_TRUE(values.is_object()) << values;
  EXPECT_EQ(values["id"], sent["id"]);
  ASSERT_TRUE(isHex(values["own"], 64));

  Json forged = {{"host", "f1"}, {"id", values["id"]}, {"own", hexToken(4)}};
  EXPECT_EQ(lib.call("VeskFileDrop", forged.dump().c_str()), "error: denied");
  EXPECT_EQ(fetch(fetchJob(sent, folder.file("in1"), sent["tokens"]["alice"])), "ok");

  Json byValues = {{"host", "f1"}, {"id", values["id"]}, {"own", values["own"]}};
  EXPECT_EQ(lib.call("VeskFileDrop", byValues.dump().c_str()), "ok");
  EXPECT_EQ(fetch(fetchJob(sent, folder.file("in2"), sent["tokens"]["alice"])), "error: gone");
  EXPECT_FALSE(leftovers(folder.file("in2")));

  // The send-job form finds the drop from the file itself.
  Json again = Json::parse(send(path, "m-w", {"alice"}));
  EXPECT_NE(again["id"], sent["id"]) << "another message, another drop";
  EXPECT_EQ(lib.call("VeskFileDrop", sendJob(path, "m-w", {"-"}).c_str()), "ok");
  EXPECT_EQ(fetch(fetchJob(again, folder.file("in3"), again["tokens"]["alice"])), "error: gone");
}

TEST_F(FileDrops, ProgressMovesAndCancelStopsARunningSend) {
  vesk::files::DropHostOptions slow;
  slow.chunkDelay = 30ms;
  startHost(slow);
  const std::string path = folder.file("big.bin");
  writeFile(path, randomBytes(60 * 65'536, 11));
  auto running = std::async(std::launch::async, [&] { return send(path, "m-big", {"alice"}); });

  // Bytes sent so far; -1 while the file is still being prepared.
  auto progressOf = [&] {
    std::string line = lib.call("VeskFileProgress", "s:m-big");
    auto blank = line.find(' ');
    if (blank == std::string::npos || line.ends_with(" 1")) return -1LL;
    return std::stoll(line.substr(0, blank));
  };
  long long first = -1;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (first <= 0 && std::chrono::steady_clock::now() < deadline) {
    first = progressOf();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_GT(first, 0);
  std::this_thread::sleep_for(200ms);
  const std::string line = lib.call("VeskFileProgress", "s:m-big");
  EXPECT_GT(progressOf(), first) << line;
  EXPECT_NE(line.find(" " + std::to_string(60 * 65'536)), std::string::npos) << line;

  auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(lib.call("VeskFileCancel", "s:m-big"), "ok");
  ASSERT_EQ(running.wait_for(5s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_EQ(running.get(), "error: cancelled");
  EXPECT_EQ(lib.call("VeskFileProgress", "s:m-big"), "") << "no transfer runs any more";
}

// A client that connects and then says nothing loses its connection after
// the host's idle limit, and with it its seat: a host of one seat serves
// the next caller.
TEST_F(FileDrops, ASilentClientLosesItsSeatAfterTheIdleLimit) {
  vesk::files::DropHostOptions one;
  one.maxConnections = 1;
  one.idle = 300ms;
  startHost(one);
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket silent(io);
  silent.connect({boost::asio::ip::address_v4::loopback(), host->port()});
  const auto connected = std::chrono::steady_clock::now();
  pollfd watched{silent.native_handle(), POLLIN, 0};
  ASSERT_EQ(::poll(&watched, 1, 5000), 1) << "the host still holds a silent connection";
  char byte = 0;
  EXPECT_EQ(::recv(silent.native_handle(), &byte, 1, 0), 0) << "the host hung up";
  EXPECT_LT(std::chrono::steady_clock::now() - connected, 3s);

  const std::string path = folder.file("after.bin");
  writeFile(path, randomBytes(4'096, 5));
  Json sent;
  for (auto until = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < until;) {
    sent = Json::parse(send(path, "m-after", {"alice"}), nullptr, false);
    if (sent.is_object()) break;
    std::this_thread::sleep_for(50ms);  // the seat is given back just after the hang-up
  }
  EXPECT_TRUE(sent.is_object() && sent.contains("id")) << sent;
}

// The engine's reads and writes go through the same wrapper: a silent host
// ends a read after the limit instead of holding the transfer for ever,
// and what does come is read at once.
TEST(IdleSocket, AReadFromASilentPeerEndsAfterTheLimit) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  asio::ip::tcp::socket client(io), server(io);
  client.connect(acceptor.local_endpoint());
  acceptor.accept(server);
  vesk::files::IdleSocket wire(client, 200ms);
  char byte = 0;
  boost::system::error_code ec;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(wire.read_some(asio::buffer(&byte, 1), ec), 0u);
  EXPECT_EQ(ec, asio::error::timed_out);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 2s);

  asio::write(server, asio::buffer("z", 1));
  EXPECT_EQ(wire.read_some(asio::buffer(&byte, 1), ec), 1u);
  EXPECT_FALSE(ec);
  EXPECT_EQ(byte, 'z');
}

TEST_F(FileDrops, RefusalsAnswerTheirWords) {
  const std::string tooBig = folder.file("huge.bin");
  { std::ofstream(tooBig, std::ios::binary); }
  fs::resize_file(tooBig, 52'428'801);
  EXPECT_EQ(send(tooBig, "m-huge", {"alice"}), "error: limit");
  EXPECT_EQ(send(folder.file("missing"), "m-miss", {"alice"}), "error: read");

  const std::string small = folder.file("s.bin");
  writeFile(small, randomBytes(20'000, 2));
  // "private" reaches the host only through tor, which is not up here.
  ASSERT_EQ(lib.call("VeskSetTransportMode", "private"), "ok");
  EXPECT_EQ(send(small, "m-s", {"alice"}), "error: tor");
  ASSERT_EQ(lib.call("VeskSetTransportMode", "balanced"), "ok");

  vesk::files::DropHostOptions tight;
  tight.capacityBytes = 3 * 65'552;
  startHost(tight);
  const std::string fits = folder.file("f.bin");
  writeFile(fits, randomBytes(3 * 65'536, 3));
  EXPECT_TRUE(Json::parse(send(fits, "m-f", {"alice"}), nullptr, false).is_object());
  EXPECT_EQ(send(small, "m-s", {"alice"}), "error: full");
}

TEST_F(FileDrops, DropsExpireAfterTheirKeepingTime) {
  vesk::files::DropHostOptions brief;
  brief.keep = 1s;
  startHost(brief);
  Json sent = offer("e.bin", 30'000, "m-e");
  std::this_thread::sleep_for(1100ms);
  EXPECT_EQ(fetch(fetchJob(sent, folder.file("in"), sent["tokens"]["alice"])), "error: gone");
}

TEST_F(FileDrops, ABlindFetchIsHeldAndTheRealFetchGoesOnFromIt) {
  const std::string original = randomBytes(5 * 65'536 + 17, 21);
  const std::string path = folder.file("h.bin");
  writeFile(path, original);
  Json sent = Json::parse(send(path, "m-h", {"alice"}));
  const std::string token = sent["tokens"]["alice"];
  Json blind = {{"host", "f1"},  {"id", sent["id"]},   {"size", sent["size"]}, {"chunks", sent["chunks"]},
                {"path", folder.file("held")}, {"token", token}, {"blind", true}};
  ASSERT_EQ(fetch(blind), "held");
  ASSERT_TRUE(fs::exists(folder.file("held.part")));
  EXPECT_FALSE(fs::exists(folder.file("held")));

  // The program adopts the held partial as the fetch's own; with the host
  // gone the file can only come from it.
  fs::rename(folder.file("held.part"), folder.file("in.part"));
  host->stop();
  ASSERT_EQ(fetch(fetchJob(sent, folder.file("in"), token)), "ok");
  EXPECT_TRUE(readFile(folder.file("in")) == original);
  EXPECT_FALSE(fs::exists(folder.file("in.part")));
}

TEST_F(FileDrops, ASecondEngineFetchesWhatTheFirstOfferedButCannotTakeItBack) {
  ASSERT_EQ(lib.call("VeskRestoreIdentity", std::string(64, '1').c_str(), (std::string(63, '2') + "a").c_str())
                .rfind("error", 0),
            std::string::npos);
  vesk::relay::test::PeerEngine other;
  ASSERT_TRUE(other.startProgram(zenfa::test::binPath("vesk_library_peer")));
  ASSERT_EQ(other.call("VeskRestoreIdentity\tss\t" + std::string(64, '3') + "\t" + std::string(63, '4') + "b")
                .rfind("error", 0),
            std::string::npos);
  ASSERT_EQ(other.call("VeskSetTransportMode\ts\tbalanced"), "ok");
  ASSERT_EQ(other.call("VeskFileInit\ts\t" + host->url()), "ok");

  const std::string original = randomBytes(3 * 65'536 + 99, 31);
  const std::string path = folder.file("shared.bin");
  writeFile(path, original);
  Json sent = Json::parse(send(path, "m-x", {"peer"}));
  const std::string target = folder.file("in_peer");
  Json job = fetchJob(sent, target, sent["tokens"]["peer"]);
  ASSERT_EQ(other.call("VeskFileFetch\ts\t" + job.dump(), 30s), "ok");
  EXPECT_TRUE(readFile(target) == original);

  // The same file and uid give the other engine other owner values: its
  // take-back misses, and the drop stays.
  EXPECT_NE(other.call("VeskFileDrop\ts\t" + sendJob(target, "m-x", {"-"})), "ok");
  EXPECT_EQ(fetch(fetchJob(sent, folder.file("again"), sent["tokens"]["peer"])), "ok");
  EXPECT_EQ(other.call("VeskFileGot\tsss\tf1\t" + sent["id"].get<std::string>() + "\t" +
                       sent["tokens"]["peer"].get<std::string>()),
            "ok");
}

// One raw request to the host, as any client on the net may send it.
int rawStatus(unsigned short port, boost::beast::http::verb verb, const std::string& target,
              const std::string& own = "", std::string body = "") {
  namespace http = boost::beast::http;
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::address_v4::loopback(), port});
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "localhost");
  if (!own.empty()) req.set("X-Own", own);
  req.body() = std::move(body);
  req.prepare_payload();
  http::write(socket, req);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  boost::beast::error_code ec;
  http::read(socket, buffer, res, ec);
  return ec ? -1 : res.result_int();
}

TEST_F(FileDrops, TheHostTakesOnlyWellFormedRequests) {
  using boost::beast::http::verb;
  const std::string id(32, 'c'), own = hexToken(1);
  const std::string fine = Json{{"chunks", 2}, {"tokens", {sha256Hex(hexToken(2))}}}.dump();
  struct Case {
    const char* name;
    verb method;
    std::string target;
    std::string body;
    int status;
  } cases[] = {
      {"a path out of the folder", verb::get, "/drops/../../etc/passwd", "", 400},
      {"an id in capitals", verb::post, "/drops/" + std::string(32, 'C'), fine, 400},
      {"an id too short", verb::post, "/drops/abc", fine, 400},
      {"a count that is not padded", verb::post, "/drops/" + id, Json{{"chunks", 17}, {"tokens", {sha256Hex("x")}}}.dump(), 413},
      {"more chunks than 50 MiB", verb::post, "/drops/" + id, Json{{"chunks", 896}, {"tokens", {sha256Hex("x")}}}.dump(), 413},
      {"no tokens", verb::post, "/drops/" + id, Json{{"chunks", 2}, {"tokens", Json::array()}}.dump(), 413},
      {"a drop well made", verb::post, "/drops/" + id, fine, 201},
      {"a chunk of the wrong length", verb::put, "/drops/" + id + "/0", "short", 400},
      {"a chunk past the count", verb::put, "/drops/" + id + "/2", std::string(65'552, 'x'), 400},
      {"a chunk number with a sign", verb::put, "/drops/" + id + "/-1", std::string(65'552, 'x'), 400},
      {"sealing with chunks missing", verb::post, "/drops/" + id + "/seal", "", 409},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rawStatus(host->port(), c.method, c.target, own, c.body), c.status) << c.name;
  }
  // The id stays with its owner.
  EXPECT_EQ(rawStatus(host->port(), verb::post, "/drops/" + id, hexToken(5), fine), 409);
  EXPECT_EQ(rawStatus(host->port(), verb::delete_, "/drops/" + id, hexToken(5)), 403);
  EXPECT_TRUE(fs::exists(folder.file("host/" + id + ".data")));
}

}  // namespace
