// Saving a file out of the program through a scripted dialog: the plain
// contents of a sealed file, one save at a time, cancelling mid-copy, a full
// disk and writers that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/db_core/db_test_support.h"
#include "app/lock/within.h"
#include "core/runtime/clock.h"
#include "desktop/save/desk_save.h"
#include "desktop/sealed/sealed_io.h"
#include "desktop/sealed/sealed_setup.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa {
namespace {

namespace fsys = std::filesystem;
using test::awaitTask;

Bytes storedBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class SaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        fsys::create_directories(folder.file("out"));
        areas = std::make_shared<SealedAreas>(folder.file("docs"), folder.file("support"), folder.file("tmp"),
                                              SecureBytes(sealed_format::randomBytes(32)),
                                              SecureBytes(sealed_format::randomBytes(32)));
        areas->putKey("", SecureBytes(sealed_format::randomBytes(32)));
        previous = installFileSystem(std::make_shared<SealedFileSystem>(areas, EngineChunkCrypto::shared()));
        saver.setDialog([this](std::string suggested) -> QCoro::Task<std::optional<std::string>> {
            asked.push_back(suggested);
            while (holdDialog) co_await sleepFor(Millis(5));
            co_return std::optional<std::string>(chosen);  // a copy: the task moves from an lvalue
        });
    }
    void TearDown() override { installFileSystem(previous); }

    // A sealed picture of `size` bytes in the everyday media area.
    std::string sealedSource(std::size_t size) {
        Bytes plain(size);
        for (std::size_t i = 0; i < size; ++i) plain[i] = std::uint8_t(i * 7 + i / 4096);
        const std::string path = folder.file("docs/media/photo.jpg");
        files().makeFolders(folder.file("docs/media"));
        files().write(path, plain);
        EXPECT_NE(storedBytes(path), plain);
        content = plain;
        return path;
    }

    test::TempFolder folder;
    std::shared_ptr<SealedAreas> areas;
    std::shared_ptr<FileSystem> previous;
    DesktopSave saver;
    std::vector<std::string> asked;
    std::optional<std::string> chosen;
    bool holdDialog = false;
    Bytes content;
};

TEST_F(SaveTest, ASealedFileLeavesAsItsPlainContents) {
    const std::string source = sealedSource(2 * DesktopSave::kBlock + 123);
    chosen = folder.file("out/picture.jpg");
    const Json answer = awaitTask(saver.save(source, "some/dir/picture.jpg"));
    EXPECT_EQ(answer, (Json{{"state", "saved"}, {"where", "out"}}));
    EXPECT_EQ(asked, std::vector<std::string>{"picture.jpg"});
    EXPECT_EQ(storedBytes(*chosen), content);
    EXPECT_FALSE(fsys::exists(*chosen + ".part"));
    EXPECT_EQ(saver.state(), (Json{{"stage", "idle"}, {"copied", 2 * DesktopSave::kBlock + 123}}));
}

TEST_F(SaveTest, OneSaveAtATimeAndNeverOntoItsOwnSource) {
    const std::string source = sealedSource(1000);
    chosen = folder.file("out/a.jpg");
    holdDialog = true;
    bool firstDone = false;
    Json first;
    runDetached([](DesktopSave& s, std::string src, Json& out, bool& done) -> QCoro::Task<void> {
        out = co_await s.save(src, "a.jpg");
        done = true;
    }(saver, source, first, firstDone));
    EXPECT_EQ(saver.state()["stage"], "picking");
    EXPECT_EQ(awaitTask(saver.save(source, "b.jpg")), (Json{{"state", "failed"}}));
    EXPECT_EQ(awaitTask(saver.pickTo("c.jpg")), std::nullopt);
    holdDialog = false;
    ASSERT_TRUE(test::spinUntil([&] { return firstDone; }));
    EXPECT_EQ(first["state"], "saved");
    chosen = source;
    EXPECT_EQ(awaitTask(saver.save(source, "a.jpg")), (Json{{"state", "failed"}}));
    chosen.reset();
    EXPECT_EQ(awaitTask(saver.save(source, "a.jpg")), (Json{{"state", "cancelled"}}));
    EXPECT_EQ(awaitTask(saver.saveAs(source, "a.jpg")), "kept");
}

TEST_F(SaveTest, CancellingMidCopyLeavesNoFileBehind) {
    const std::string source = sealedSource(6 * DesktopSave::kBlock);
    chosen = folder.file("out/big.bin");
    bool done = false;
    Json answer;
    runDetached([](DesktopSave& s, std::string src, Json& out, bool& finished) -> QCoro::Task<void> {
        out = co_await s.save(src, "big.bin");
        finished = true;
    }(saver, source, answer, done));
    ASSERT_TRUE(test::spinUntil([&] { return saver.state()["copied"].get<std::int64_t>() > 0; }));
    EXPECT_EQ(saver.state()["stage"], "copying");
    EXPECT_TRUE(saver.cancel());
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(answer, (Json{{"state", "cancelled"}}));
    EXPECT_FALSE(fsys::exists(*chosen));
    EXPECT_FALSE(fsys::exists(*chosen + ".part"));
    EXPECT_EQ(saver.stage(), "idle");
}

TEST_F(SaveTest, WritersAndBytes) {
    chosen = folder.file("out/qr code.png");
    const Bytes png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_EQ(awaitTask(saver.saveBytes(png, "qr code.png")), "saved");
    EXPECT_EQ(storedBytes(*chosen), png);
    const std::string target = folder.file("out/nothing.bin");
    auto refusing = [](std::string part) -> QCoro::Task<bool> {
        std::ofstream(part) << "half";
        co_return false;
    };
    EXPECT_EQ(awaitTask(saver.writeTo(target, refusing)), "failed");
    EXPECT_FALSE(fsys::exists(target + ".part"));
    EXPECT_FALSE(fsys::exists(target));
    auto throwing = [](std::string) -> QCoro::Task<bool> {
        throw FileError("x", "no space", ENOSPC);
        co_return true;
    };
    // A full disk answers "full"; through a dialog it reads "failed".
    EXPECT_EQ(awaitTask(saver.writeTo(target, throwing)), "full");
    EXPECT_EQ(awaitTask(saver.saveWith("n.bin", throwing)), "failed");
    chosen.reset();
    EXPECT_EQ(awaitTask(saver.saveBytes(png, "x.png")), "kept");
}

}  // namespace
}  // namespace zenfa
