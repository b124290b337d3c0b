// Received files on disk: names the sender chose never pick the folder, the
// file's leaf or an ending that runs as a program.
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "receive_fixture.h"

#include "app/files/app_state_files.h"
#include "app/receive/received_files.h"
#include "core/runtime/channels.h"

namespace zenfa::test {
namespace {

TEST(ReceivedFiles, TypeEndingsKeepOnlyAShortHarmlessEnding) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"photo.JPEG", ".jpeg"},
        {"backup.tar.gz", ".gz"},
        {"notes", ""},
        {"trailing.", ""},
        {"long.abcdefghi", ""},
        {"under.a_b", ""},
        {"setup.exe", ""},
        {"Setup.EXE", ""},
        {"run.sh", ""},
        {"launcher.desktop", ""},
        {"script.ps1", ""},
        {"report.pdf.exe", ""},
        {"../../../evil.sh", ""},
        {"..\\..\\evil.bat", ""},
        {"song.mp3", ".mp3"},
    };
    for (const auto& [name, ending] : cases) EXPECT_EQ(typeLeaf(name), ending) << name;
}

TEST(ReceivedFiles, EveryPathIsAFreshLeafInsideTheMediaFolder) {
    const std::string dir = "/media/folder";
    const std::string a = receivedFilePath("../../etc/passwd.txt", dir), b = receivedFilePath("../../etc/passwd.txt", dir);
    EXPECT_NE(a, b);
    for (const auto& path : {a, b, receivedImagePath(dir)}) {
        EXPECT_EQ(std::filesystem::path(path).parent_path(), dir) << path;
        EXPECT_TRUE(std::regex_match(std::filesystem::path(path).filename().string(),
                                     std::regex("in_[0-9a-f]{32}(\\.txt|\\.jpg)")))
            << path;
    }
}

TEST(ReceivedFiles, AFileIsWrittenForThisUserOnlyAndNeverExecutable) {
    TempFolder folder;
    const std::string path = awaitTask(saveFileBytes(Bytes{'#', '!'}, "tool.sh", folder.path()));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::filesystem::path(path).extension(), "");
}

TEST(ReceivedFiles, AJoinWithAMissingSliceFailsAndLeavesNoFile) {
    TempFolder folder;
    const std::string path = folder.file("joined");
    auto source = [](std::int64_t i) -> QCoro::Task<std::optional<std::string>> {
        if (i == 3) co_return std::nullopt;
        co_return std::string("QUJD");  // "ABC"
    };
    try {
        awaitTask(saveSlices(path, 5, source));
        ADD_FAILURE() << "the join went through";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "slice 3 missing");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(awaitTask(saveSlices(path, 2, source)), path);
    EXPECT_EQ(std::filesystem::file_size(path), 6u);
}

TEST(ReceivedFiles, ACopyForThePicturesCountsOnlyWhenThePlatformSaysItKeptIt) {
    auto& channels = ChannelRegistry::instance();
    const Bytes bytes{1, 2, 3};
    EXPECT_FALSE(exportToPictures(bytes, "a.jpg", "image/jpeg")) << "nobody answers";
    Json seen;
    Json answer = true;
    channels.handle("vesk/platform", "saveToPictures", [&](const Json& arguments) {
        seen = arguments;
        if (answer.is_null()) throw std::runtime_error("dialog failed");
        return answer;
    });
    EXPECT_TRUE(exportToPictures(bytes, "a.jpg", "image/jpeg"));
    EXPECT_EQ(seen["name"], "a.jpg");
    EXPECT_EQ(seen["mime"], "image/jpeg");
    EXPECT_EQ(seen["bytes"].get_binary(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    answer = "true";  // not the boolean
    EXPECT_FALSE(exportToPictures(bytes, "a.jpg", "image/jpeg"));
    answer = nullptr;
    EXPECT_FALSE(exportToPictures(bytes, "a.jpg", "image/jpeg"));
    channels.handle("vesk/platform", "saveToPictures", nullptr);
}

class MediaArrivalTest : public ReceiveTest {};

TEST_F(MediaArrivalTest, APictureInSlicesShowsHowMuchIsHereUntilItIsFiled) {
    const std::string chatKey = bob.db->container().chatKey("alice");
    const MediaProgress& progress = state.fileDrops().mediaProgress();
    for (std::int64_t i = 0; i < 3; ++i) {
        wire::WrapOptions options;
        options.mediaId = "pic";
        options.msgUid = "pic";
        options.chunkIndex = i;
        options.chunkTotal = 3;
        options.imageB64 = "QUJD";
        const std::string wire = wire::wrapMessage("", options);
        awaitTask(receive().arrivals().applyIncomingPayload("alice", wire::unwrapMessage(wire), wire));
        if (i < 2) {
            const auto shown = progress.incomingOf(chatKey);
            ASSERT_TRUE(shown) << i;
            EXPECT_EQ(shown->uid, "pic");
            EXPECT_EQ(shown->done, i + 1);
            EXPECT_EQ(shown->total, 3);
        }
    }
    EXPECT_FALSE(progress.incomingOf(chatKey)) << "ended once the picture is whole";
    EXPECT_EQ(rows("msg_uid = 'pic' AND media_path IS NOT NULL"), 1);
}

TEST_F(MediaArrivalTest, AFileFromAContactLandsInTheMediaFolderUnderItsOwnName) {
    wire::WrapOptions options;
    options.fileB64 = "aGVsbG8=";
    options.fileName = "../../../../home/user/.profile.sh";
    awaitTask(receive().receiveOnion({alice.seal(bob, envelope("a file", "f1", options))}));
    const auto found = awaitTask(bob.db->messagesFor("alice"));
    ASSERT_EQ(found.size(), 1u);
    const std::string path = rowTextOr(found[0], "file_path");
    const std::string media = awaitTask(bob.db->container().mediaDir());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), media);
    EXPECT_EQ(std::filesystem::path(path).extension(), "");
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
}

TEST_F(MediaArrivalTest, AStrangersMediaWaitsOnTheShelfAndShelvesAreBoundedInNumber) {
    const auto photo = [] {
        wire::WrapOptions options;
        options.imageB64 = "aGVsbG8=";
        return options;
    };
    Party dave("dave");
    dave.meet(bob);
    awaitTask(bob.db->upsertContact("dave", "", "dd", 0));
    // Dave's opener comes on his own relay key, as the engine tags it.
    receive().peerOfKey["davekey"] = "dave";
    std::map<int, std::string> held;
    awaitTask(receive().receiveRelay({{dave.seal(bob, envelope("look", "d1", photo())), "davekey"}}, &held, {}, {}));
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(awaitTask(bob.db->heldOf("dave")).size(), 1u);

    // Other strangers filled every shelf there may be: a new one gets none.
    {
        RowSql sql(awaitTask(bob.db->open()));
        for (int i = 0; i < AppStateReceive::kStrangerShelvesMost; ++i)
            sql.exec("INSERT INTO held_onion (peer_id, cipher, at) VALUES (?, 'wire:x', 0)",
                     {"stranger" + std::to_string(i)});
    }
    Party erin("erin");
    erin.meet(bob);
    awaitTask(bob.db->upsertContact("erin", "", "ee", 0));
    receive().peerOfKey["erinkey"] = "erin";
    awaitTask(receive().receiveRelay({{erin.seal(bob, envelope("me too", "e1", photo())), "erinkey"}}, &held, {}, {}));
    EXPECT_TRUE(awaitTask(bob.db->heldOf("erin")).empty());
    // A stranger that has a shelf still has room on it.
    awaitTask(receive().receiveRelay({{dave.seal(bob, envelope("and this", "d2", photo())), "davekey"}}, &held, {}, {}));
    EXPECT_EQ(awaitTask(bob.db->heldOf("dave")).size(), 2u);
}

}  // namespace
}  // namespace zenfa::test
