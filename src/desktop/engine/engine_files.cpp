#include "desktop/engine/engine_files.h"

#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "app/lock/within.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"
#include "core/util/json.h"
#include "desktop/sealed/plain_store.h"
#include "desktop/sealed/sealed_setup.h"

namespace zenfa {

namespace engine_files_parts {

namespace stdfs = std::filesystem;
using sealed_setup::MarkMap;

constexpr Millis kEngineKeepEvery{60'000};
// A state write that has not ended by then is left to finish on its own.
constexpr Millis kEngineKeepWithin{30'000};
constexpr const char* kEngineOnionKey = "onion.key";
constexpr const char* kOlderOnionEntry = "zenfa.onion";
constexpr std::int64_t kZeroPiece = 65536;

// Overwrites a plain file with zeros at its full length; the length stays.
// A link or a missing file is left alone.
void zeroEngineFile(const std::string& path) {
    std::error_code ec;
    if (!stdfs::is_regular_file(stdfs::symlink_status(path, ec))) return;
    PlainStore store(path, PlainStore::Mode::ReadWrite);
    const std::int64_t length = store.length();
    static const Bytes zeros(kZeroPiece, 0);
    for (std::int64_t at = 0; at < length; at += kZeroPiece)
        store.writeAt(at, std::span(zeros).first(static_cast<std::size_t>(std::min(kZeroPiece, length - at))));
    store.flush();
    store.close();
}

EngineFiles::Digest keyDigestOf(std::span<const std::uint8_t> bytes) {
    EngineFiles::Digest digest{};
    crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
    return digest;
}

bool sameKeyBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

// Names of the older layout's plain mark files in the documents folder.
const std::regex& olderMarkNames() {
    static const std::regex re(R"(^nostr_((seen|last|heard)_|book$|topup$))");
    return re;
}

template <typename F>
void swallowingErrors(F&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace engine_files_parts

using namespace engine_files_parts;

EngineFiles::EngineFiles(std::string docs, std::string support, std::string tmp, EngineMemoryCalls& calls,
                         std::shared_ptr<SealedFileSystem> fs)
    : docs_(std::move(docs)), support_(std::move(support)), tmp_(std::move(tmp)), calls_(calls), fs_(std::move(fs)) {}

EngineFiles::~EngineFiles() { timer_.stop(); }

std::string EngineFiles::dir() const { return joinPath(tmp_, "engine"); }
std::string EngineFiles::stateFile() const { return joinPath(support_, sealed_setup::kMarkStateFile); }
std::string EngineFiles::keyFile() const { return joinPath(docs_, kEngineOnionKey); }

QCoro::Task<std::string> EngineFiles::start(StartEngine startEngine) {
    givenKey_.reset();
    if (fs_->exists(keyFile())) {
        try {
            Bytes read = fs_->read(keyFile());
            SecureBytes key{std::span<const std::uint8_t>(read)};
            wipe(read.data(), read.size());
            calls_.put(kEngineOnionKey, key.span());
            givenKey_ = keyDigestOf(key.span());
        } catch (const FileError& e) {
            // The engine still starts; a key it makes replaces the one that does not open.
            traceFailure("engine files", "the onion key did not open", e);
        }
    }
    std::weak_ptr<int> alive = alive_;
    auto starting = startEngine(dir());
    std::string answer = co_await std::move(starting);
    if (!alive.expired() && answer.rfind("error", 0) != 0) takeKey();
    co_return answer;
}

void EngineFiles::takeKey() {
    sealNewKey();
    calls_.drop(kEngineOnionKey);
    const std::string left = joinPath(dir(), kEngineOnionKey);
    Files plain = raw();
    if (plain.exists(left)) plain.shred(left);
}

void EngineFiles::sealNewKey() {
    auto key = calls_.get(kEngineOnionKey);
    if (!key || key->empty()) return;
    const bool fresh = !givenKey_ || !sameKeyBytes(keyDigestOf(key->span()), *givenKey_);
    const std::string kept = keyFile();
    bool write = !fs_->exists(kept);
    if (!write && fresh) {
        try {
            Bytes stored = fs_->read(kept);
            write = !sameKeyBytes(stored, key->span());
            wipe(stored.data(), stored.size());
        } catch (const FileError&) {
            write = true;  // a kept key that does not open is replaced
        }
    }
    if (!write) return;
    fs_->write(kept + ".new", key->span());
    raw().rename(kept + ".new", kept);
}

void EngineFiles::clearMemory() {
    swallowingErrors([&] { calls_.drop(); });
    Files plain = raw();
    swallowingErrors([&] {
        const std::string left = joinPath(dir(), kEngineOnionKey);
        if (plain.exists(left)) plain.shred(left);
    });
    const std::string scratch = joinPath(tmp_, "tmp");
    std::error_code ec;
    if (!stdfs::is_directory(stdfs::symlink_status(scratch, ec))) return;
    stdfs::recursive_directory_iterator it(scratch, stdfs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->symlink_status(kind).type() == stdfs::file_type::regular) swallowingErrors([&] { zeroEngineFile(it->path().string()); });
    }
    for (const std::string& name : plain.list(scratch)) swallowingErrors([&] { plain.removeTree(joinPath(scratch, name)); });
}

void EngineFiles::detach() {
    timer_.stop();
    swallowingErrors([&] { keepMarks(); });
    clearMemory();
}

void EngineFiles::destroy() {
    timer_.stop();
    clearMemory();
    swallowingErrors([&] {
        Files plain = raw();
        for (const std::string& name : plain.list(dir())) {
            const std::string path = joinPath(dir(), name);
            swallowingErrors([&] { zeroEngineFile(path); });
        }
        plain.removeTree(tmp_);
    });
}

void EngineFiles::watch(DesktopVault& vault) {
    if (timer_.isActive()) return;
    timer_.start(kEngineKeepEvery, true, [this, &vault] { runDetached(tick(vault), [](std::exception_ptr) {}); });
}

QCoro::Task<void> EngineFiles::tick(DesktopVault& vault) {
    try {
        sealNewKey();
    } catch (const std::exception& e) {
        traceFailure("engine files", "the onion key was not kept", e);
    }
    try {
        auto keeping = keepMarksOff(vault);
        co_await std::move(keeping);
    } catch (const std::exception& e) {
        traceFailure("engine files", "the marks were not kept", e);
    }
}

QCoro::Task<void> EngineFiles::prepare(DesktopVault& vault) {
    clearMemory();
    Files plain = raw();
    plain.makeFolders(dir());
    plainLeftInFolder();
    plain.makeFolders(joinPath(docs_, "tor"));
    linkTor();
    auto moving = fromOlderLayout(vault);
    co_await std::move(moving);
    _restoreMarks(vault);
}

void EngineFiles::plainLeftInFolder() {
    Files plain = raw();
    for (const std::string& name : plain.list(dir())) {
        if (name != kEngineOnionKey && name.rfind("nostr_", 0) != 0) continue;
        const std::string path = joinPath(dir(), name);
        if (plain.entry(path).kind != FileEntry::Kind::File) continue;
        swallowingErrors([&] { plain.shred(path); });
    }
}

// The engine always finds a real folder "tor" in its working folder: a link
// to the kept "tor" of the documents folder may stay, any other link or a
// file there goes.
void EngineFiles::linkTor() {
    Files plain = raw();
    const std::string tor = joinPath(dir(), "tor"), kept = joinPath(docs_, "tor");
    const FileEntry here = plain.entry(tor);
    if (here.kind == FileEntry::Kind::Link) {
        std::error_code ec;
        const stdfs::path target = stdfs::read_symlink(tor, ec);
        const bool toKept = !ec && stdfs::weakly_canonical(stdfs::path(dir()) / target, ec) ==
                                       stdfs::weakly_canonical(kept, ec);
        if (!toKept) plain.remove(tor);
    } else if (here.kind == FileEntry::Kind::File || here.kind == FileEntry::Kind::Other) {
        plain.remove(tor);
    }
    plain.makeFolders(tor);
}

QCoro::Task<void> EngineFiles::fromOlderLayout(DesktopVault& vault) {
    const std::string key = keyFile();
    const FileEntry entry = raw().entry(key);
    if (entry.kind == FileEntry::Kind::Link) {
        raw().remove(key);
        if (auto text = vault.isOpen() ? vault.read(kOlderOnionEntry) : std::nullopt) {
            auto bytes = fromBase64(*text);
            wipe(*text);
            if (bytes) {
                SecureBytes decoded{std::span<const std::uint8_t>(*bytes)};
                wipe(bytes->data(), bytes->size());
                fs_->write(key, decoded.span());
            }
        }
    } else if (entry.kind == FileEntry::Kind::File && sealed_setup::isPlainFile(key)) {
        sealPlainKey();
    }
    if (vault.isOpen() && vault.read(kOlderOnionEntry)) {
        auto removing = vault.deleteKey(kOlderOnionEntry);
        co_await std::move(removing);
    }
    engineLeftovers();

    Files plain = raw();
    std::vector<std::string> marks;
    for (const std::string& name : plain.list(docs_))
        if (std::regex_search(name, olderMarkNames()) && plain.entry(joinPath(docs_, name)).kind == FileEntry::Kind::File)
            marks.push_back(name);
    if (marks.empty()) co_return;
    MarkMap map;
    try {
        if (auto stored = sealed_setup::readMarkState(*fs_, stateFile())) map = std::move(*stored);
    } catch (const std::exception&) {
    }
    for (const std::string& name : marks) {
        Bytes bytes = plain.read(joinPath(docs_, name));
        map[name] = toBase64(bytes);
        wipe(bytes.data(), bytes.size());
    }
    sealed_setup::writeMarkState(*fs_, stateFile(), map);
    for (const std::string& name : marks) plain.shred(joinPath(docs_, name));
}

void EngineFiles::sealPlainKey() {
    const std::string key = keyFile(), copy = key + ".new";
    Bytes read = raw().read(key);
    SecureBytes plainKey{std::span<const std::uint8_t>(read)};
    wipe(read.data(), read.size());
    if (!keepsCopy(copy, plainKey)) {
        fs_->write(copy, plainKey.span());
        Bytes back = fs_->read(copy);
        const bool whole = sameKeyBytes(back, plainKey.span());
        wipe(back.data(), back.size());
        if (!whole) throw FileError(copy, "not sealed whole");
    }
    plainKey.clear();
    syncFolderOf(key);
    zeroEngineFile(key);
    raw().rename(copy, key);
}

bool EngineFiles::keepsCopy(const std::string& copy, const SecureBytes& key) {
    if (!raw().exists(copy) || !sealed_setup::opens(*fs_, copy)) return false;
    // A plain key already partly overwritten: the whole sealed copy is the good one.
    if (sealed_setup::zeroBlock(key.span())) return true;
    Bytes back = fs_->read(copy);
    const bool same = sameKeyBytes(back, key.span());
    wipe(back.data(), back.size());
    return same;
}

void EngineFiles::engineLeftovers() {
    Files plain = raw();
    const std::string topup = joinPath(docs_, "nostr_topup");
    if (plain.exists(topup) && !calls_.get("nostr_topup")) {
        Bytes bytes = plain.read(topup);
        calls_.put("nostr_topup", bytes);
        wipe(bytes.data(), bytes.size());
    }
    for (const char* name : {"nostr_topup", "nostr_topup.tmp", "engine-debug.log"}) {
        const std::string path = joinPath(docs_, name);
        if (plain.exists(path)) plain.shred(path);
    }
}

QCoro::Task<void> EngineFiles::keepMarksOff(DesktopVault& vault) {
    MarkMap marks = sealed_setup::marksIn(calls_);
    std::weak_ptr<int> alive = alive_;
    auto writing = runOnWorker(
        [fs = fs_, marks = std::move(marks), path = stateFile()]() -> std::optional<MarkMap> {
            return sealed_setup::keepMarkMap(*fs, marks, path, "tick");
        },
        kEngineKeepWithin, std::optional<MarkMap>());
    std::optional<MarkMap> anchors = co_await std::move(writing);
    if (alive.expired() || !anchors) co_return;
    auto keeping = _keepAnchors(vault, std::move(*anchors));
    co_await std::move(keeping);
}

void EngineFiles::keepMarks() {
    sealed_setup::keepMarkMap(*fs_, sealed_setup::marksIn(calls_), stateFile(), "exit");
}

QCoro::Task<void> EngineFiles::_keepAnchors(DesktopVault& vault, MarkMap anchors) {
    if (anchors.empty() || !vault.isOpen()) co_return;
    const std::string text = sealed_setup::markText(anchors);
    if (vault.read(sealed_setup::kAnchorsEntry) == text) co_return;
    auto writing = vault.write(sealed_setup::kAnchorsEntry, text);
    co_await std::move(writing);
}

void EngineFiles::_restoreMarks(DesktopVault& vault) {
    auto state = sealed_setup::readMarkState(*fs_, stateFile());
    MarkMap marks;
    if (state) {
        marks = std::move(*state);
    } else if (auto text = vault.isOpen() ? vault.read(sealed_setup::kAnchorsEntry) : std::nullopt) {
        if (auto object = parseJsonObject(*text))
            for (const auto& [name, value] : object->items())
                if (value.is_string() && fromBase64(value.get<std::string>())) marks[name] = value.get<std::string>();
    }
    for (const auto& [name, value] : marks) {
        if (!sealed_setup::restoredMark(name)) continue;
        auto bytes = fromBase64(value);
        if (!bytes) throw std::runtime_error("a kept engine mark is not Base64");
        SecureBytes decoded{std::span<const std::uint8_t>(*bytes)};
        wipe(bytes->data(), bytes->size());
        calls_.put(name, sealed_setup::wholeLines(name, decoded.span()).span());
    }
}

}  // namespace zenfa
