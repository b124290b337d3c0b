// vesk_drop_host: keeps file drops for the engines that are told its address.
//
//   vesk_drop_host --root DIR [--bind ADDR] [--port N] [--capacity BYTES]
//                  [--keep-seconds N] [--chunk-delay-ms N] [--cert PEM --key PEM]
//
// Prints "listening <url>" once it takes connections and runs until stdin
// closes or a line "quit" arrives. With --cert and --key it speaks HTTPS;
// without them plain HTTP, which engines reach only behind an onion service
// (or on their own machine).
#include <cstdio>
#include <iostream>
#include <string>

#include "drop_host.h"

namespace {
bool number(const char* text, unsigned long long& out) {
  try {
    std::size_t used = 0;
    out = std::stoull(text, &used);
    return text[used] == '\0';
  } catch (...) {
    return false;
  }
}
}  // namespace

int main(int argc, char** argv) {
  vesk::files::DropHostOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    unsigned long long value = 0;
    if (flag == "--root") options.root = argv[i + 1];
    else if (flag == "--bind") options.bind = argv[i + 1];
    else if (flag == "--port" && number(argv[i + 1], value) && value <= 65535) options.port = static_cast<unsigned short>(value);
    else if (flag == "--capacity" && number(argv[i + 1], value)) options.capacityBytes = value;
    else if (flag == "--keep-seconds" && number(argv[i + 1], value) && value > 0) options.keep = std::chrono::seconds(value);
    else if (flag == "--cert") options.certFile = argv[i + 1];
    else if (flag == "--key") options.keyFile = argv[i + 1];
    else if (flag == "--chunk-delay-ms" && number(argv[i + 1], value)) options.chunkDelay = std::chrono::milliseconds(value);
    else {
      std::fprintf(stderr, "vesk_drop_host: unknown or bad option %s\n", flag.c_str());
      return 2;
    }
  }
  if (argc % 2 == 0 || options.root.empty() || options.certFile.empty() != options.keyFile.empty()) {
    std::fprintf(stderr, "usage: vesk_drop_host --root DIR [--bind ADDR] [--port N] [--capacity BYTES] [--cert PEM --key PEM]\n");
    return 2;
  }
  vesk::files::DropHost host(options);
  if (!host.start()) {
    std::fprintf(stderr, "vesk_drop_host: %s\n", host.error().c_str());
    return 1;
  }
  std::cout << "listening " << host.url() << std::endl;
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
  }
  host.stop();
  return 0;
}
