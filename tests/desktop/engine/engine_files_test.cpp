// The engine's files on the computer, over real sealed storage, a real vault
// file and the real engine library's in-memory folder: marks outlive a
// restart only through the sealed state file (or its ".old" companion, or
// the anchors in the vault), the onion key is kept sealed and never plain,
// an older plain layout is moved in once, and a wipe leaves nothing behind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>

#include "app/state/app_state_boot.h"
#include "core/util/json.h"
#include "desktop/engine/engine_files.h"
#include "desktop/sealed/sealed_file.h"
#include "desktop/vault/vault_fixture.h"

namespace zenfa {
namespace {

namespace fsys = std::filesystem;
using sealed_setup::MarkMap;

std::string b64(std::string_view text) { return toBase64(asBytes(text)); }

void putPlain(const std::string& path, std::string_view text) {
    fsys::create_directories(fsys::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool holds(const Bytes& stored, std::string_view text) {
    return std::search(stored.begin(), stored.end(), text.begin(), text.end()) != stored.end();
}

class EngineFilesTest : public test::VaultTest {
protected:
    void SetUp() override {
        data_ = folder_.file("data");
        docs_ = data_ + "/docs";
        support_ = data_ + "/support";
        tmp_ = data_ + "/tmp";
        fsys::create_directories(docs_);
        fsys::create_directories(support_);
        areas_ = std::make_shared<SealedAreas>(docs_, support_, tmp_, SecureBytes(sealed_format::randomBytes(32)),
                                               SecureBytes(sealed_format::randomBytes(32)));
        fs_ = std::make_shared<SealedFileSystem>(areas_, EngineChunkCrypto::shared());
        calls().on();
        calls().drop();
        vault_ = created();
        files_ = fresh();
    }
    void TearDown() override { calls().drop(); }

    static EngineMemoryCalls& calls() { return EngineMemoryCalls::process(); }
    std::unique_ptr<EngineFiles> fresh() {
        return std::make_unique<EngineFiles>(docs_, support_, tmp_, calls(), fs_);
    }
    void putMark(const std::string& name, std::string_view text) { calls().put(name, asBytes(text)); }
    std::optional<std::string> inMemory(const std::string& name) {
        auto bytes = calls().get(name);
        if (!bytes) return std::nullopt;
        return asText(bytes->span());
    }
    std::string state() const { return support_ + "/engine.state"; }
    // A start that answers `answer` and, like an engine making its key, leaves
    // `key` in memory and a plain copy in its folder.
    EngineFiles::StartEngine engineStart(std::string answer, std::optional<std::string> key,
                                         std::optional<std::string>* given = nullptr,
                                         std::string* folder = nullptr) {
        return [this, answer, key, given, folder](std::string in) -> QCoro::Task<std::string> {
            if (given) *given = inMemory("onion.key");
            if (folder) *folder = in;
            if (key) {
                putMark("onion.key", *key);
                putPlain(in + "/onion.key", *key);
            }
            co_return answer;
        };
    }

    std::string data_, docs_, support_, tmp_;
    std::shared_ptr<SealedAreas> areas_;
    std::shared_ptr<SealedFileSystem> fs_;
    std::unique_ptr<DesktopVault> vault_;
    std::unique_ptr<EngineFiles> files_;
};

TEST_F(EngineFilesTest, MarksOutliveARestartOnlyThroughTheSealedState) {
    test::run(files_->prepare(*vault_));
    putMark("nostr_seen_0a1b", "frame-one\nframe-two\n");
    putMark("nostr_seen_0a1b.2", "frame-three\n");
    putMark("nostr_last_ff00", "1700000000");
    putMark("nostr_heard_9", "heard-line\n");
    putMark("nostr_book", "book-bytes");
    putMark("nostr_topup", "topup-line\n");
    // Not marks: these never leave memory.
    for (const char* name : {"nostr_seen_0A1B", "nostr_seen_ab.12", "nostr_batch_1", "nostr_seen_", "onion.key", "notes"})
        putMark(name, "not-a-mark");

    files_->detach();
    EXPECT_TRUE(calls().names().empty()) << "detach clears the in-memory folder";

    const Bytes stored = fs_->rawFileAccess().read(state());
    EXPECT_TRUE(sealed_format::isSealedHead(stored));
    const std::vector<std::string> inClear{"frame-one", "1700000000", "book-bytes", "nostr_seen",
                                           b64("frame-one\nframe-two\n")};
    for (const std::string& clear : inClear)
        EXPECT_FALSE(holds(stored, clear)) << clear;
    const auto kept = sealed_setup::readMarkState(*fs_, state());
    ASSERT_TRUE(kept);
    std::vector<std::string> names;
    for (const auto& [name, value] : *kept) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"nostr_book", "nostr_heard_9", "nostr_last_ff00", "nostr_seen_0a1b",
                                               "nostr_seen_0a1b.2", "nostr_topup"}));

    // The next run puts them back before the engine starts.
    files_ = fresh();
    test::run(files_->prepare(*vault_));
    EXPECT_EQ(inMemory("nostr_seen_0a1b"), "frame-one\nframe-two\n");
    EXPECT_EQ(inMemory("nostr_seen_0a1b.2"), "frame-three\n");
    EXPECT_EQ(inMemory("nostr_last_ff00"), "1700000000");
    EXPECT_EQ(inMemory("nostr_book"), "book-bytes");
    EXPECT_EQ(inMemory("nostr_topup"), "topup-line\n");
    EXPECT_EQ(inMemory("nostr_batch_1"), std::nullopt);
    EXPECT_EQ(calls().names().size(), 6u);
}

TEST_F(EngineFilesTest, StateWritesOnlyOnChangeAndFallsBackToTheOldOne) {
    const MarkMap first{{"nostr_seen_aa", b64("one\n")}, {"nostr_last_aa", b64("5")}};
    EXPECT_EQ(sealed_setup::keepMarkMap(*fs_, first, state(), "tick"), (MarkMap{{"nostr_last_aa", b64("5")}}));
    const Bytes once = fs_->rawFileAccess().read(state());
    sealed_setup::keepMarkMap(*fs_, first, state(), "tick");
    EXPECT_EQ(fs_->rawFileAccess().read(state()), once) << "unchanged marks write nothing";
    EXPECT_FALSE(fsys::exists(state() + ".old"));

    const MarkMap second{{"nostr_seen_aa", b64("one\ntwo\n")}, {"nostr_last_aa", b64("6")}};
    sealed_setup::keepMarkMap(*fs_, second, state(), "exit");
    EXPECT_TRUE(fsys::exists(state() + ".old"));
    EXPECT_FALSE(fsys::exists(state() + ".exit")) << "the writer's file is swapped in";
    EXPECT_EQ(sealed_setup::readMarkState(*fs_, state()), second);

    // A damaged state: the previous one is restored.
    Bytes damaged = fs_->rawFileAccess().read(state());
    damaged[damaged.size() - 3] ^= 0x40;
    test::putBytes(state(), damaged);
    EXPECT_EQ(sealed_setup::readMarkState(*fs_, state()), first);
    test::run(files_->prepare(*vault_));
    EXPECT_EQ(inMemory("nostr_seen_aa"), "one\n");
    EXPECT_EQ(inMemory("nostr_last_aa"), "5");

    // Neither readable: nothing; neither there: an empty map.
    test::putBytes(state() + ".old", asBytes("not sealed, not json"));
    EXPECT_EQ(sealed_setup::readMarkState(*fs_, state()), std::nullopt);
    fsys::remove(state());
    fsys::remove(state() + ".old");
    EXPECT_EQ(sealed_setup::readMarkState(*fs_, state()), MarkMap{});
}

TEST_F(EngineFilesTest, RestoredLineMarksKeepOnlyWholeLines) {
    struct Case {
        const char* name;
        const char* kept;
        std::optional<std::string> back;
    } cases[] = {
        {"nostr_seen_ab", "first\nsecond-cut", "first\n"},
        {"nostr_heard_ab", "no-newline", ""},
        {"nostr_topup", "whole\n", "whole\n"},
        {"nostr_seen_cd", "", ""},
        {"nostr_book", "p\nq", "p\nq"},
        {"nostr_last_ab", "12", "12"},
        {"nostr_seen_ab/../x", "path", std::nullopt},
        {"other", "x", std::nullopt},
    };
    MarkMap map;
    for (const auto& c : cases) map[c.name] = b64(c.kept);
    sealed_setup::writeMarkState(*fs_, state(), map);
    test::run(files_->prepare(*vault_));
    for (const auto& c : cases) EXPECT_EQ(inMemory(c.name), c.back) << c.name;

    // A kept value that is not Base64 fails the restore.
    sealed_setup::writeMarkState(*fs_, state(), {{"nostr_seen_ab", "*not base64*"}});
    EXPECT_THROW(test::run(fresh()->prepare(*vault_)), std::exception);
}

TEST_F(EngineFilesTest, AnchorsReachTheVaultAndSeedARestoreWhenTheStateIsLost) {
    putMark("nostr_last_01", "111");
    putMark("nostr_last_02", "222");
    putMark("nostr_seen_01", "s\n");
    test::run(files_->keepMarksOff(*vault_));
    const auto anchors = vault_->read("zenfa.anchors");
    ASSERT_TRUE(anchors);
    EXPECT_EQ(sealed_setup::markMapOf(*anchors),
              (MarkMap{{"nostr_last_01", b64("111")}, {"nostr_last_02", b64("222")}}));
    EXPECT_EQ(sealed_setup::readMarkState(*fs_, state())->size(), 3u);

    // No anchors: the vault keeps what it had.
    test::run(files_->_keepAnchors(*vault_, {}));
    EXPECT_EQ(vault_->read("zenfa.anchors"), anchors);

    // Only a missing state file ignores the vault's anchors.
    calls().drop();
    fsys::remove(state());
    test::run(files_->prepare(*vault_));
    EXPECT_TRUE(calls().names().empty());

    // A state that cannot be read (and no ".old"): the anchors seed the marks.
    test::putBytes(state(), asBytes("damaged"));
    test::run(vault_->write("zenfa.anchors", dumpJson(Json{{"nostr_last_01", b64("111")}, {"nostr_last_03", "*bad*"}})));
    test::run(files_->prepare(*vault_));
    EXPECT_EQ(inMemory("nostr_last_01"), "111");
    EXPECT_EQ(calls().names(), std::vector<std::string>{"nostr_last_01"}) << "a value that does not decode is ignored";
}

TEST_F(EngineFilesTest, TheKeepingTickRunsEveryMinuteOnce) {
    TestClock clock;
    ScopedClock scoped(clock);
    files_->watch(*vault_);
    files_->watch(*vault_);
    EXPECT_EQ(clock.pendingTimers(), 1u);
    putMark("nostr_last_0f", "42");
    clock.advance(Millis(60'000));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!vault_->read("zenfa.anchors") && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(vault_->read("zenfa.anchors"), sealed_setup::markText({{"nostr_last_0f", b64("42")}}));
    test::run(vault_->settled());  // the vault's own write reaches the disk too
    EXPECT_EQ(sealed_setup::readMarkState(*fs_, state()), (MarkMap{{"nostr_last_0f", b64("42")}}));
    files_->detach();
    EXPECT_FALSE(files_->watching());
}

TEST_F(EngineFilesTest, TheOnionKeyIsKeptSealedAndNeverLeftPlain) {
    test::run(files_->prepare(*vault_));
    std::string folder;
    std::optional<std::string> given;
    const std::string key = "onion-secret-key-bytes-0123456789";
    EXPECT_EQ(test::run(files_->start(engineStart("ok abc.onion", key, &given, &folder))), "ok abc.onion");
    EXPECT_EQ(folder, tmp_ + "/engine");
    EXPECT_EQ(given, std::nullopt) << "a first start has no key to hand over";
    const Bytes stored = fs_->rawFileAccess().read(docs_ + "/onion.key");
    EXPECT_TRUE(sealed_format::isSealedHead(stored));
    EXPECT_FALSE(holds(stored, key));
    EXPECT_EQ(asText(fs_->read(docs_ + "/onion.key")), key);
    EXPECT_EQ(inMemory("onion.key"), std::nullopt) << "the in-memory copy is dropped";
    EXPECT_FALSE(fsys::exists(tmp_ + "/engine/onion.key"));
    EXPECT_FALSE(fsys::exists(docs_ + "/onion.key.new"));

    // A restart hands the key over in memory; the same key writes nothing.
    files_ = fresh();
    test::run(files_->prepare(*vault_));
    EXPECT_EQ(test::run(files_->start(engineStart("ok abc.onion", key, &given))), "ok abc.onion");
    EXPECT_EQ(given, key);
    EXPECT_EQ(fs_->rawFileAccess().read(docs_ + "/onion.key"), stored);

    // A failed start seals nothing and leaves the key in memory.
    files_ = fresh();
    EXPECT_EQ(test::run(files_->start(engineStart("error: tor not installed", "another-key"))),
              "error: tor not installed");
    EXPECT_EQ(asText(fs_->read(docs_ + "/onion.key")), key);
    EXPECT_EQ(inMemory("onion.key"), "another-key");

    // A changed key is sealed in place of the old one.
    EXPECT_EQ(test::run(files_->start(engineStart("ok", "changed-key"))), "ok");
    EXPECT_EQ(asText(fs_->read(docs_ + "/onion.key")), "changed-key");
}

TEST_F(EngineFilesTest, AnOlderPlainLayoutIsMovedInOnce) {
    const std::string key = "older-plain-onion-key-bytes-abcdef";
    putPlain(docs_ + "/onion.key", key);
    putPlain(docs_ + "/nostr_seen_ab", "seen\n");
    putPlain(docs_ + "/nostr_last_ab", "77");
    putPlain(docs_ + "/nostr_topup", "topup\n");
    putPlain(docs_ + "/nostr_topup.tmp", "half");
    putPlain(docs_ + "/engine-debug.log", "debug");
    putPlain(docs_ + "/notes.txt", "stays");
    putPlain(tmp_ + "/engine/onion.key", key);
    putPlain(tmp_ + "/engine/nostr_seen_cd", "left");
    putPlain(tmp_ + "/engine/tor", "a file where the folder goes");
    putPlain(tmp_ + "/tmp/deep/scratch.bin", "scratch");
    test::run(vault_->write("zenfa.onion", b64("from-the-vault")));

    test::run(files_->prepare(*vault_));
    EXPECT_TRUE(sealed_format::isSealedHead(fs_->rawFileAccess().read(docs_ + "/onion.key")));
    EXPECT_EQ(asText(fs_->read(docs_ + "/onion.key")), key);
    EXPECT_FALSE(vault_->read("zenfa.onion"));
    for (const char* gone : {"docs/nostr_seen_ab", "docs/nostr_last_ab", "docs/nostr_topup", "docs/nostr_topup.tmp",
                             "docs/engine-debug.log", "docs/onion.key.new", "tmp/engine/onion.key",
                             "tmp/engine/nostr_seen_cd", "tmp/tmp/deep"})
        EXPECT_FALSE(fsys::exists(data_ + "/" + gone)) << gone;
    EXPECT_TRUE(fsys::exists(docs_ + "/notes.txt"));
    EXPECT_TRUE(fsys::is_directory(tmp_ + "/engine/tor"));
    EXPECT_TRUE(fsys::is_directory(docs_ + "/tor"));
    EXPECT_EQ(sealed_setup::readMarkState(*fs_, state()),
              (MarkMap{{"nostr_last_ab", b64("77")}, {"nostr_seen_ab", b64("seen\n")}}));
    EXPECT_EQ(inMemory("nostr_seen_ab"), "seen\n");
    EXPECT_EQ(inMemory("nostr_topup"), "topup\n") << "the top-up goes straight into memory";

    // A key that is a link is replaced from the vault's older entry; without it no file is made.
    fsys::remove(docs_ + "/onion.key");
    putPlain(folder_.file("elsewhere"), "outside");
    fsys::create_symlink(folder_.file("elsewhere"), docs_ + "/onion.key");
    test::run(vault_->write("zenfa.onion", b64("from-the-vault")));
    test::run(fresh()->prepare(*vault_));
    EXPECT_EQ(asText(fs_->read(docs_ + "/onion.key")), "from-the-vault");
    EXPECT_TRUE(sealed_format::isSealedHead(fs_->rawFileAccess().read(docs_ + "/onion.key")));
    fsys::remove(docs_ + "/onion.key");
    fsys::create_symlink(folder_.file("elsewhere"), docs_ + "/onion.key");
    test::run(fresh()->prepare(*vault_));
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(docs_ + "/onion.key")));
    EXPECT_EQ(asText(test::fileBytes(folder_.file("elsewhere"))), "outside");
}

TEST_F(EngineFilesTest, AnInterruptedKeySealingKeepsTheWholeCopy) {
    const std::string key = "interrupted-onion-key-0123456789abcdef";
    // The earlier run sealed the copy whole and began zeroing the plain key.
    fs_->write(docs_ + "/onion.key.new", asBytes(key));
    std::string partly = key;
    std::fill(partly.begin(), partly.begin() + 16, '\0');
    putPlain(docs_ + "/onion.key", partly);
    test::run(files_->prepare(*vault_));
    EXPECT_EQ(asText(fs_->read(docs_ + "/onion.key")), key);
    EXPECT_FALSE(fsys::exists(docs_ + "/onion.key.new"));
}

TEST_F(EngineFilesTest, AWipeLeavesNothingOfTheEngine) {
    test::run(files_->prepare(*vault_));
    test::run(files_->start(engineStart("ok", "wiped-key")));
    putPlain(tmp_ + "/engine/tor/tor.pid", "123");
    putPlain(tmp_ + "/engine/nostr_seen_ab", "x\n");
    putPlain(tmp_ + "/tmp/picture.jpg", "pic");
    putMark("nostr_seen_ab", "x\n");
    files_->watch(*vault_);
    files_->destroy();
    EXPECT_FALSE(files_->watching());
    EXPECT_FALSE(fsys::exists(tmp_));
    EXPECT_TRUE(calls().names().empty());
    files_->destroy();  // a second wipe step finds nothing and does not fail
}

TEST(EngineStartHook, RoutesTheStartAndTheFolderWhileSet) {
    auto plain = [](std::string folder) -> QCoro::Task<std::string> { co_return "ok " + folder; };
    EXPECT_EQ(test::run(startEngineIn("/docs", plain)), "ok /docs");
    EXPECT_EQ(engineDir("/docs"), "/docs");
    engineStartHook() = [](EngineStartOp start) { return start("/data/tmp/engine"); };
    engineDirHook() = [](const std::string&) -> std::optional<std::string> { return "/data/tmp/engine"; };
    EXPECT_EQ(test::run(startEngineIn("/docs", plain)), "ok /data/tmp/engine");
    EXPECT_EQ(engineDir("/docs"), "/data/tmp/engine");
    engineStartHook() = nullptr;
    engineDirHook() = nullptr;
}

}  // namespace
}  // namespace zenfa
