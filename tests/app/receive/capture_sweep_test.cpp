// The start's sweep of working files left outside the containers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/db_core/db_test_support.h"
#include "app/receive/capture_sweep.h"
#include "support/temp_folder.h"

namespace zenfa::test {
namespace {

namespace fs = std::filesystem;

TEST(CaptureSweepTest, LeftoversInTheTemporaryFolderAreKnownByName) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"IMG_0001.JPG", true}, {"clip.mp4", true},        {"photo.jpeg", true},
        {"zenfa-x.jpg", false}, {"backup_2024.bin", true}, {"backup_2024.txt", false},
        {"zenfa-backup-1.json", true}, {"notes.txt", false}, {"a.jpg.part", false},
    };
    for (const auto& [name, leftover] : cases) EXPECT_EQ(tempLeftover(name), leftover) << name;
}

class SweepFolders : public ::testing::Test {
protected:
    void put(const std::string& path, std::chrono::seconds age = std::chrono::seconds(0)) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    }
    std::string at(const std::string& place) { return (fs::path(root.path()) / place).string(); }
    void sweep(SweepPlaces places) { awaitTask(sweepCaptures(std::move(places))); }
    TempFolder root;
};

TEST_F(SweepFolders, CapturesAndTemporaryLeftoversGoWhileSubfoldersAndYoungShareCopiesStay) {
    put(at("support/captures/cap1.jpg"));
    put(at("support/captures/deeper/cap2.jpg"));
    put(at("temp/IMG_0001.JPG"));
    put(at("temp/zenfa-keep.jpg"));
    put(at("temp/backup_2024.bin"));
    put(at("temp/backup_2024.txt"));
    put(at("temp/other/IMG_0002.JPG"));
    put(at("temp/share/young.png"), std::chrono::minutes(5));
    put(at("temp/share/old.png"), std::chrono::minutes(11));
    put(at("temp/handout/old.png"), std::chrono::minutes(11));
    put(at("temp/share_q/old.png"), std::chrono::minutes(11));
    put(at("temp/save_clean/a/b.jpg"));
    bool pickers = false;
    sweep({at("support"), at("temp"), "handout", [&]() -> QCoro::Task<void> {
               pickers = true;
               co_return;
           }});
    EXPECT_FALSE(fs::exists(at("support/captures/cap1.jpg")));
    EXPECT_TRUE(fs::exists(at("support/captures/deeper/cap2.jpg")));
    EXPECT_FALSE(fs::exists(at("temp/IMG_0001.JPG")));
    EXPECT_TRUE(fs::exists(at("temp/zenfa-keep.jpg")));
    EXPECT_FALSE(fs::exists(at("temp/backup_2024.bin")));
    EXPECT_TRUE(fs::exists(at("temp/backup_2024.txt")));
    EXPECT_TRUE(fs::exists(at("temp/other/IMG_0002.JPG")));
    EXPECT_TRUE(fs::exists(at("temp/share/young.png")));
    EXPECT_FALSE(fs::exists(at("temp/share/old.png")));
    EXPECT_FALSE(fs::exists(at("temp/handout/old.png")));
    EXPECT_FALSE(fs::exists(at("temp/share_q/old.png")));
    EXPECT_FALSE(fs::exists(at("temp/save_clean")));
    EXPECT_TRUE(pickers);
}

TEST_F(SweepFolders, AMissingCapturesFolderDoesNotStopTheRest) {
    put(at("temp/IMG_0003.jpg"));
    sweep({at("support"), at("temp"), "", nullptr});
    EXPECT_FALSE(fs::exists(at("temp/IMG_0003.jpg")));
}

}  // namespace
}  // namespace zenfa::test
