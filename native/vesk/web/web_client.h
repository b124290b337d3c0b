// The engine's web requests: JSON records, the strict page fetch of link
// previews, the update file, GIF lists and files, and posts to the relay
// service. Every request goes through tor's SOCKS port on a circuit of its
// own, and answers a text: the body, or a text beginning "error: ". The
// behaviour is described in docs/web.md.
//
// Every call blocks its calling thread (a worker of the program) for at most
// the request's deadline; calls from many threads may run at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vesk::web {

// Whose request it is: the everyday containers', or the quiet (decoy)
// container's. Their circuits are never shared.
enum class Lane { everyday, quiet };

// Where tor's SOCKS port comes from; 0 while tor cannot carry traffic. Until
// one is given no tor is up.
void socksFrom(std::function<int()> port);

struct WebTimes {
  std::chrono::milliseconds connect{30'000};  // tor's circuit and the host's answer to it
  std::chrono::milliseconds whole{
      50'000};  // a request from start to its last byte, redirects included
  std::chrono::milliseconds file{75'000};  // the same for a GIF file
};
void webTimes(const WebTimes& times);

inline constexpr std::size_t kMaxJsonBytes = 1 << 20;
inline constexpr std::size_t kMaxPageBytes = 1 << 20;
inline constexpr std::size_t kMaxUpdateBytes = 64 * 1024;
inline constexpr std::size_t kMaxFileBytes = 16 << 20;
inline constexpr std::size_t kMaxPostBytes = 64 * 1024;
inline constexpr int kMaxRedirects = 3;

// The answers that are not a body.
inline constexpr std::string_view kNoTor = "error: tor client not ready";
inline constexpr std::string_view kBadAddress = "error: req: bad address";

// A JSON value from a GET; the body must parse as JSON.
std::string getJson(std::string_view address, Lane lane);
// A page for a link preview: GET only, no redirects, text/html only.
std::string getStrict(std::string_view address);
// A small text file (the update check's version file and signature).
std::string getText(std::string_view address);
// A POST of a JSON body; the answer must be JSON. Posts follow no redirects.
std::string postJson(std::string_view address, std::string_view body, Lane lane);
// A file written to `path` (absolute, a regular file or none yet) through a
// temporary file beside it and a rename: "ok", or an error text and nothing
// left behind.
std::string getFile(std::string_view address, std::string_view path);

}  // namespace vesk::web
