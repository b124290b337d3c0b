// Receiving drops: an arrival queued, fetched, sealed, filed and told "got";
// the waiting road with the user's download; bounded retries; refusals;
// hostile file names; and a row that outlives the program.
#include "drop_arrivals.h"

namespace zenfa::test {

TEST_F(DropReceiveTest, AutomaticDropIsFetchedSealedFiledAndToldGot) {
    online = false;  // hold the pass the arrival starts, to look at the queued row
    arrive("u1", std::nullopt, std::string(32, '1'));
    const auto queued = row("u1");
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->state, kFetchQueued);
    EXPECT_TRUE(inFetchFolder(queued->path));
    EXPECT_FALSE(message("u1")) << "the message waits for its file";
    EXPECT_EQ(count("file_seen"), 1);

    online = true;
    pass();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["path"], queued->path);
    EXPECT_EQ(jobs[0]["token"], kToken);
    EXPECT_FALSE(row("u1")) << "let go once got was told";
    EXPECT_EQ(callsStarting("got"), std::vector<std::string>{"got f1 " + std::string(32, '1') + " " + kToken});
    const auto filed = message("u1");
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->at("plaintext"), "see this");
    const std::string path = filed->at("media_path");
    EXPECT_EQ(path.rfind(mediaDir() + "/in_", 0), 0u) << path;
    EXPECT_EQ(contentOf(path), fetchBytes);
    // Nothing is left in the working folders.
    EXPECT_TRUE(files().list(mediaDir() + "/fetch").empty());
    EXPECT_TRUE(files().list(mediaDir() + "/got").empty());
}

TEST_F(DropReceiveTest, GotRetriedUntilAnswered) {
    gotAnswer = "error: net";
    arrive("u1", std::nullopt, std::string(32, '1'));
    pass();
    ASSERT_TRUE(message("u1"));
    auto kept = row("u1");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->state, kFetchFiled);
    EXPECT_EQ(kept->tries, 1);
    gotAnswer = "error: denied";
    clock.advance(Millis(60'000));
    pass();
    EXPECT_FALSE(row("u1"));
    EXPECT_EQ(callsStarting("got").size(), 2u);
}

TEST_F(DropReceiveTest, FailingFetchBacksOffAndEndsAfterSevenDays) {
    fetchAnswer = "error: net";
    online = false;
    arrive("u1", std::nullopt, std::string(32, '1'));
    online = true;
    const std::int64_t delays[] = {60'000, 120'000, 240'000, 480'000, 960'000, 1'920'000, 3'600'000, 3'600'000};
    for (int i = 0; i < 8; ++i) {
        pass();
        const auto r = row("u1");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->state, kFetchQueued);
        EXPECT_EQ(r->tries, i + 1);
        EXPECT_EQ(r->nextAt, clock.nowMs() + delays[i]) << i;
        pass();  // not due yet: no new attempt
        EXPECT_EQ(jobs.size(), static_cast<std::size_t>(i + 1));
        clock.advance(Millis(delays[i]));
    }
    // Past the age limit the message is filed without its file, and the
    // sender is not told "got".
    clock.advance(Millis(kDropAgeMost));
    pass();
    EXPECT_EQ(jobs.size(), 8u);
    EXPECT_FALSE(row("u1"));
    EXPECT_TRUE(callsStarting("got").empty());
    const auto filed = message("u1");
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->at("plaintext"), "see this\nAn attachment could not be saved on this computer");
    EXPECT_FALSE(filed->contains("media_path"));
}

TEST_F(DropReceiveTest, FinalAnswersFileTheMessageWithoutItsFile) {
    fetchAnswer = "error: gone";
    arrive("u1", std::nullopt, std::string(32, '1'));
    pass();
    EXPECT_FALSE(row("u1"));
    ASSERT_TRUE(message("u1"));
    EXPECT_EQ(message("u1")->at("plaintext"), "see this\nAn attachment could not be saved on this computer");
}

TEST_F(DropReceiveTest, SeenDropIsRefused) {
    arrive("u1", std::nullopt, std::string(32, '1'));
    pass();
    const std::size_t fetches = jobs.size();
    arrive("u2", std::nullopt, std::string(32, '1'));  // the same file offered again
    pass();
    EXPECT_EQ(jobs.size(), fetches);
    EXPECT_FALSE(row("u2"));
    ASSERT_TRUE(message("u2"));
    EXPECT_EQ(message("u2")->at("plaintext"), "see this\nAn attachment could not be saved on this computer");
}

TEST_F(DropReceiveTest, WaitingFileIsFetchedWhenTheUserAsks) {
    arrive("u1", std::string("report.pdf"), std::string(32, '2'));
    const auto asks = row("u1");
    ASSERT_TRUE(asks);
    EXPECT_EQ(asks->state, kFetchAsks);
    const auto filed = message("u1");
    ASSERT_TRUE(filed) << "filed at once with its placeholder";
    const std::string target = filed->at("file_path");
    EXPECT_FALSE(files().exists(target));
    ASSERT_TRUE(drops().fileWaitOf("u1"));
    EXPECT_EQ(drops().fileWaitOf("u1")->state, WaitState::asks);
    pass();
    EXPECT_TRUE(jobs.empty()) << "a file is never fetched without asking";

    // Pausing a row that only asks does nothing; downloading fetches it.
    runTask(drops().pauseDownload("u1"));
    EXPECT_EQ(row("u1")->state, kFetchAsks);
    runTask(drops().downloadNow("u1"));
    spinUntil([&] { return !row("u1"); });
    pass();
    EXPECT_FALSE(row("u1"));
    EXPECT_EQ(contentOf(target), fetchBytes);
    EXPECT_FALSE(drops().fileWaitOf("u1"));
    EXPECT_EQ(callsStarting("got").size(), 1u);
    EXPECT_NE(std::find(changed.begin(), changed.end(), "alice"), changed.end());
}

TEST_F(DropReceiveTest, StoredDownloadChoicesPickTheRoad) {
    online = false;
    choices[DropKind::photo] = "never";
    runTask(drops().loadFileWaits());
    arrive("photo", std::nullopt, std::string(32, '7'));
    EXPECT_EQ(row("photo")->state, kFetchAsks);
    arrive("video", std::string("video_0a1b2c3d.mp4"), std::string(32, '8'));
    EXPECT_EQ(row("video")->state, kFetchAsks) << "video waits for an unmetered network";
    unmetered = true;
    arrive("video2", std::string("video_0a1b2c3e.mp4"), std::string(32, '9'));
    EXPECT_EQ(row("video2")->state, kFetchQueued);
    arrive("voice", std::string("voice.ogg"), std::string(31, '9') + "a");
    EXPECT_EQ(row("voice")->state, kFetchQueued) << "voice notes always come";
}

TEST_F(DropReceiveTest, HostileFileNamesStayInTheMediaFolder) {
    const std::vector<std::string> names{"../../../../etc/evil.sh", "..\\..\\x.exe", "/abs/path.desktop",
                                         "a/b/c.txt", "run.PS1", "plain", "\x01.."};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string uid = "u" + std::to_string(i);
        arrive(uid, names[i], std::string(31, '3') + "0123456789abcdef"[i], "x");
        runTask(drops().downloadNow(uid));
    }
    pass();
    EXPECT_EQ(count("messages", "file_path IS NOT NULL"), static_cast<std::int64_t>(names.size()));
    for (const auto& r : conn().query("SELECT file_path FROM messages WHERE file_path IS NOT NULL")) {
        const std::string path = r.at("file_path").asText();
        EXPECT_EQ(path.rfind(mediaDir() + "/in_", 0), 0u) << path;
        const std::string leaf = path.substr(mediaDir().size() + 1);
        EXPECT_EQ(leaf.find('/'), std::string::npos) << path;
        EXPECT_EQ(leaf.find(".."), std::string::npos) << path;
        for (const char* ending : {".sh", ".exe", ".desktop", ".ps1"})
            EXPECT_FALSE(leaf.size() > 4 && leaf.ends_with(ending)) << path;
    }
}

TEST_F(DropReceiveTest, PausedWhileFetchingFilesTheMessageWithAPausedWait) {
    online = false;
    arrive("u1", std::nullopt, std::string(32, '6'));
    online = true;
    fetchAnswer = "error: cancelled";
    onFetch = [&]() -> QCoro::Task<void> {
        auto pausing = drops().pauseDownload("u1");
        co_await std::move(pausing);
    };
    pass();
    EXPECT_EQ(callsStarting("cancel"), std::vector<std::string>{"cancel f:" + std::string(32, '6')});
    ASSERT_TRUE(row("u1"));
    EXPECT_EQ(row("u1")->state, kFetchPaused);
    ASSERT_TRUE(message("u1")) << "no longer kept hidden";
    ASSERT_TRUE(drops().fileWaitOf("u1"));
    EXPECT_EQ(drops().fileWaitOf("u1")->state, WaitState::paused);
    // Download now picks it up again.
    onFetch = nullptr;
    fetchAnswer = "ok";
    runTask(drops().downloadNow("u1"));
    spinUntil([&] { return !row("u1"); });
    pass();
    EXPECT_FALSE(row("u1"));
    EXPECT_EQ(contentOf(message("u1")->at("media_path")), fetchBytes);
}

TEST_F(DropReceiveTest, ShuttingADatabaseCancelsOnlyItsRunningFetch) {
    online = false;
    arrive("u1", std::nullopt, std::string(32, 'e'));
    online = true;
    fetchAnswer = "error: cancelled";
    auto other = VeskDb::withKey(VeskContainer::decoyVault, folder.path(), std::string(64, 'b'));
    onFetch = [&]() -> QCoro::Task<void> {
        auto elsewhere = drops().vaultFetchStops(other.get());
        co_await std::move(elsewhere);
        EXPECT_TRUE(callsStarting("cancel").empty());
        auto here = drops().vaultFetchStops(db.get());
        co_await std::move(here);
    };
    pass();
    EXPECT_EQ(callsStarting("cancel"), std::vector<std::string>{"cancel f:" + std::string(32, 'e')});
    EXPECT_EQ(row("u1")->tries, 1) << "a cancelled fetch is tried again later";
}

TEST_F(DropReceiveTest, TakenBackBySenderStopsTheFetch) {
    arrive("u1", std::string("report.pdf"), std::string(32, '4'));
    ASSERT_TRUE(row("u1"));
    runTask(drops().dropFetchTakenBack("bob", "u1", db.get()));  // not the sender
    EXPECT_TRUE(row("u1"));
    runTask(drops().dropFetchTakenBack("alice", "u1", db.get()));
    EXPECT_FALSE(row("u1"));
    EXPECT_EQ(callsStarting("cancel"), std::vector<std::string>{"cancel f:" + std::string(32, '4')});
}

TEST_F(DropReceiveTest, RowOutlivesTheProgram) {
    // Killed while fetching: the row stays queued, and the next run fetches it.
    online = false;
    arrive("u1", std::nullopt, std::string(32, '1'));
    ASSERT_EQ(row("u1")->state, kFetchQueued);
    spinUntil([&] { return !drops().passRuns(); });
    state.reset();
    state = std::make_unique<AppState>(nullptr);
    bindDrops(*state);
    online = true;
    pass();
    EXPECT_FALSE(row("u1"));
    ASSERT_TRUE(message("u1"));
    EXPECT_EQ(contentOf(message("u1")->at("media_path")), fetchBytes);

    // Killed after the engine finished but before sealing: the start seals it
    // and the next pass files it.
    online = false;
    arrive("u2", std::nullopt, std::string(32, '2'));
    const auto left = row("u2");
    files().write(left->path, Bytes(fetchBytes.begin(), fetchBytes.end()));
    runTask(fetchState(*db, "u2", kFetchFetched));
    clock.advance(Millis(1'000));
    runTask(drops().sealLeftFetches(db.get(), clock.nowMs()));
    EXPECT_EQ(row("u2")->path, gotPathFor(left->path));
    online = true;
    pass();
    EXPECT_TRUE(jobs.size() == 1) << "not fetched again";
    ASSERT_TRUE(message("u2"));
    EXPECT_EQ(contentOf(message("u2")->at("media_path")), fetchBytes);
}

}  // namespace zenfa::test
