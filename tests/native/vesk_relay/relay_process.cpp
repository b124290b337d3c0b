// Starting, talking to and ending the child processes of the relay tests.
#include "relay_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "support/test_paths.h"

namespace vesk::relay::test {

namespace {
// The test relay's script and its packages.
std::string relayDir() { return zenfa::test::sourcePath("tests/native/vesk_relay/relay"); }
}  // namespace

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& folder) {
    signal(SIGPIPE, SIG_IGN);  // a child that died must fail a write, not end the tests
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0) return false;
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[0]);
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    pid_ = pid;
    in_ = toChild[1];
    out_ = fromChild[0];
    buffered_.clear();
    return true;
}

void ChildProcess::writeLine(const std::string& line) {
    std::string data = line + "\n";
    const char* at = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = write(in_, at, left);
        if (n <= 0) return;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::string ChildProcess::readLine(std::chrono::milliseconds wait, bool* ok) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            if (ok) *ok = true;
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) break;
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[65536];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) break;
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
    if (ok) *ok = false;
    return "";
}

void ChildProcess::stop() {
    if (in_ >= 0) close(in_);
    in_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            usleep(20'000);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
}

void ChildProcess::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    stop();
}

std::string TestRelay::unavailableReason() {
    namespace fs = std::filesystem;
    if (!fs::exists(fs::path(relayDir()) / "node_modules" / "@nostr-relay" / "core"))
        return "the test relay's npm packages are missing: run scripts/setup";
    return "";
}

bool TestRelay::start(int port) {
    if (port == 0) port = port_;
    if (!process_.start({"node", "relay.mjs", std::to_string(port)}, relayDir())) return false;
    bool ok = false;
    std::string line = process_.readLine(std::chrono::seconds(20), &ok);
    if (!ok || line.rfind("listening ", 0) != 0) {
        process_.stop();
        return false;
    }
    port_ = std::stoi(line.substr(10));
    return true;
}

void TestRelay::stop() { process_.stop(); }

bool PeerEngine::start() { return startProgram(zenfa::test::binPath("vesk_relay_peer")); }
bool PeerEngine::startProgram(const std::string& path) { return process_.start({path}); }

std::string PeerEngine::call(const std::string& line, std::chrono::milliseconds wait) {
    process_.writeLine(line);
    bool ok = false;
    std::string answer = process_.readLine(wait, &ok);
    return ok ? answer : "error: peer did not answer";
}

}  // namespace vesk::relay::test
