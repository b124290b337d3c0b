// A torrc for tests whose engines start a real tor: its only directory
// authority is a closed port on loopback, so tor opens its control and SOCKS
// ports as usual but never reaches out past this machine.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace zenfa::test {

// Writes the torrc at `path` and names it to every engine started from now
// on (the engine reads VESK_TOR_TEST_TORRC); the destructor takes it back.
class QuietTor {
public:
    explicit QuietTor(const std::string& path) {
        std::ofstream(path) << "DirAuthority loop orport=9 no-v2 v3ident=" << std::string(40, 'A')
                            << " 127.0.0.1:9 " << std::string(40, 'B') << "\n";
        ::setenv("VESK_TOR_TEST_TORRC", path.c_str(), 1);
    }
    ~QuietTor() { ::unsetenv("VESK_TOR_TEST_TORRC"); }
    QuietTor(const QuietTor&) = delete;
    QuietTor& operator=(const QuietTor&) = delete;
};

}  // namespace zenfa::test
