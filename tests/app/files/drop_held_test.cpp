// Drops kept for later: the blind hold of a hidden chat's drop and its
// adoption when the arrival is applied; the start-up sealing of left fetch
// files, which takes only the announced file; and the progress the chat
// pages read while a file comes.
#include <openssl/evp.h>

#include "drop_arrivals.h"

#include "app/files/drop_wiring.h"
#include "app/send/app_state_outbox.h"
#include "app/state/app_state_boot.h"
#include "core/util/encoding.h"

namespace zenfa::test {

namespace {

std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return toHex(std::span<const std::uint8_t>(digest, length));
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

class DropHeldTest : public DropReceiveTest {
protected:
    DropHeldTest() {
        drops().ports.wipeBegun = [this] { return wipe; };
    }

    wire::UnwrappedMessage hidden(std::optional<std::string> fileName, std::optional<std::string> token = kToken) {
        wire::UnwrappedMessage m;
        m.msgUid = "h1";
        m.fileName = std::move(fileName);
        m.drop = dropOf(std::string(32, 'c'), static_cast<std::int64_t>(fetchBytes.size()), std::string(64, 'b'),
                        token.value_or(""));
        if (!token) m.drop->token.reset();
        return m;
    }
    // Starts a hold and runs it to its end, moving the clock over its pauses.
    void hold(wire::UnwrappedMessage m) {
        bool ended = false;
        [](AppStateFiles& f, wire::UnwrappedMessage m, bool& e) -> QCoro::Task<void> {
            auto holding = f.holdDrop("alice", std::move(m));
            co_await std::move(holding);
            e = true;
        }(drops(), std::move(m), ended);
        for (int i = 0; i < 10 && !ended; ++i) {
            spinUntil([&] { return ended; }, std::chrono::milliseconds(200));
            clock.advance(Millis(30'000));
        }
        ASSERT_TRUE(ended);
    }

    bool wipe = false;
};

TEST_F(DropHeldTest, AHiddenChatsDropIsFetchedBlindAndAdoptedWhenTheArrivalIsApplied) {
    // Two answers that are tried again, then the engine holds it.
    std::vector<std::string> answers{"error: net", "error: tor", "held", "held"};
    onFetch = [&]() -> QCoro::Task<void> {
        fetchAnswer = answers.at(jobs.size() - 1);
        co_return;
    };
    hold(hidden(std::nullopt));
    ASSERT_EQ(jobs.size(), 3u) << "three tries, ending at \"held\"";
    const std::string held = heldPathIn(mediaDir(), kToken);
    for (const auto& job : jobs) {
        EXPECT_EQ(job["path"], held);
        EXPECT_EQ(job["blind"], true);
        EXPECT_FALSE(job.contains("key"));
        EXPECT_FALSE(job.contains("sum"));
        EXPECT_EQ(job["token"], kToken);
    }
    EXPECT_EQ(drops().holdsRunning(), 0);

    // The engine left its partial beside the held path; the arrival of the
    // same drop takes it over, and fetches even a kind that would ask.
    files().write(held + ".part", bytesOf("partial"));
    online = false;
    arrive("h1", std::string("report.pdf"), std::string(32, 'c'));
    const auto queued = row("h1");
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->state, kFetchQueued);
    EXPECT_EQ(contentOf(queued->path + ".part"), "partial");
    EXPECT_FALSE(files().exists(held + ".part"));
}

TEST_F(DropHeldTest, OnlyAutomaticKindsWithATokenAreHeldAndFinalAnswersOrAWipeEndTheHold) {
    struct Case {
        const char* name;
        std::optional<std::string> fileName;
        bool token;
        std::string answer;
        bool wipe;
        std::size_t fetches;
    };
    const Case cases[] = {
        {"a photo held at once", std::nullopt, true, "held", false, 1},
        {"an offer gone is not asked again", std::nullopt, true, "error: gone", false, 1},
        {"a refusal is not asked again", std::nullopt, true, "error: denied", false, 1},
        {"other answers end after three tries", std::nullopt, true, "error: net", false, 3},
        {"a file is never fetched unasked", std::string("report.pdf"), true, "held", false, 0},
        {"no token, nothing to fetch with", std::nullopt, false, "held", false, 0},
        {"a wipe stops it", std::nullopt, true, "held", true, 0},
    };
    for (const auto& c : cases) {
        jobs.clear();
        fetchAnswer = c.answer;
        wipe = c.wipe;
        hold(hidden(c.fileName, c.token ? std::optional<std::string>(kToken) : std::nullopt));
        EXPECT_EQ(jobs.size(), c.fetches) << c.name;
    }
}

TEST_F(DropHeldTest, StartUpSealingTakesOnlyTheAnnouncedFile) {
    dropSum = sha256Hex(fetchBytes);
    const std::string wrong(fetchBytes.size(), 'x');  // the right size, another digest
    const std::int64_t old = std::numeric_limits<std::int64_t>::max();  // every file counts as old
    online = false;

    // State 0: the announced file is sealed into "got"; a wrong one stays for the engine.
    arrive("q1", std::nullopt, std::string(32, '1'));
    arrive("q2", std::nullopt, std::string(32, '2'));
    const auto q1 = row("q1"), q2 = row("q2");
    files().write(q1->path, bytesOf(fetchBytes));
    files().write(q2->path, bytesOf(wrong));
    // Waiting rows (state 4): the announced file goes to the message's
    // target; a wrong one is shredded and the row stays to be fetched.
    arrive("w1", std::string("a.pdf"), std::string(32, '3'));
    arrive("w2", std::string("b.pdf"), std::string(32, '4'));
    arrive("w3", std::string("c.pdf"), std::string(32, '5'));
    const auto w1 = row("w1"), w2 = row("w2"), w3 = row("w3");
    files().write(w1->path, bytesOf(fetchBytes));
    files().write(w2->path, bytesOf(wrong));
    // A waiting row without a left file whose target is whole already.
    files().write(message("w3")->at("file_path"), bytesOf(fetchBytes));

    // While a backup is written nothing is touched; a young file neither.
    bool busy = true;
    drops().ports.backupBusy = [&] { return busy; };
    runTask(drops().sealLeftFetches(db.get(), old));
    EXPECT_EQ(row("w3")->state, kFetchAsks) << "the sweep stands back during a backup";
    busy = false;
    runTask(drops().sealLeftFetches(db.get(), 0));
    for (const char* uid : {"q1", "q2", "w1", "w2"}) EXPECT_TRUE(files().exists(row(uid)->path)) << uid;
    EXPECT_EQ(row("q1")->state, kFetchQueued);
    EXPECT_EQ(row("w1")->state, kFetchAsks);

    runTask(drops().sealLeftFetches(db.get(), old));
    EXPECT_EQ(row("q1")->state, kFetchFetched);
    EXPECT_EQ(row("q1")->path, gotPathFor(q1->path));
    EXPECT_FALSE(files().exists(q1->path));
    EXPECT_EQ(row("q2")->state, kFetchQueued);
    EXPECT_EQ(contentOf(q2->path), wrong) << "a partial of the engine stays where it is";

    EXPECT_EQ(row("w1")->state, kFetchFiled);
    EXPECT_EQ(contentOf(message("w1")->at("file_path")), fetchBytes);
    EXPECT_FALSE(drops().fileWaitOf("w1"));
    EXPECT_EQ(row("w2")->state, kFetchAsks);
    EXPECT_FALSE(files().exists(w2->path)) << "a file that is not the announced one is shredded";
    EXPECT_FALSE(files().exists(message("w2")->at("file_path")));
    EXPECT_TRUE(drops().fileWaitOf("w2"));
    EXPECT_EQ(row("w3")->state, kFetchFiled);
    EXPECT_FALSE(drops().fileWaitOf("w3"));

    // The next pass files the sealed one without fetching it again, and only
    // says "got" for the waiting rows that were placed.
    online = true;
    pass();
    ASSERT_EQ(jobs.size(), 1u) << "only the row whose file was not the announced one is fetched";
    EXPECT_EQ(jobs[0]["path"], q2->path);
    ASSERT_TRUE(message("q1"));
    EXPECT_EQ(contentOf(message("q1")->at("media_path")), fetchBytes);
    EXPECT_FALSE(row("q1"));
    EXPECT_FALSE(row("w1"));
    EXPECT_FALSE(row("w3"));
}

TEST_F(DropHeldTest, IncomingProgressShowsWhileAFileComesAndEndsWhenItIsFiled) {
    online = false;
    arrive("u1", std::nullopt, std::string(32, '1'));
    const std::string chatKey = db->container().chatKey("alice");
    auto shown = drops().mediaProgress().incomingOf(chatKey);
    ASSERT_TRUE(shown) << "progress shows from the arrival on";
    EXPECT_EQ(shown->uid, "u1");
    EXPECT_EQ(shown->done, 0);
    EXPECT_EQ(shown->total, 1);
    EXPECT_EQ(shown->bytes, static_cast<std::int64_t>(fetchBytes.size()));

    std::optional<IncomingMedia> during;
    onFetch = [&]() -> QCoro::Task<void> {
        progress["f:" + std::string(32, '1')] = FileProgress{1, false, 1};
        clock.advance(Millis(500));
        during = drops().mediaProgress().incomingOf(chatKey);
        co_return;
    };
    const std::int64_t before = drops().mediaProgress().revision();
    online = true;
    pass();
    ASSERT_TRUE(during);
    EXPECT_EQ(during->done, 1);
    EXPECT_GT(drops().mediaProgress().revision(), before);
    EXPECT_FALSE(drops().mediaProgress().incomingOf(chatKey)) << "cleared once filed";
    EXPECT_TRUE(drops().mediaProgress().incoming().empty());
}

TEST(MediaProgress, SharesStayInRangeChangesCountAndStallsShow) {
    TestClock clock;
    ScopedClock scoped{clock};
    MediaProgress p;
    int told = 0;
    p.changed = [&] { ++told; };
    p.incomingUpdate("k", 5, 4, "u", 10);
    EXPECT_EQ(p.incomingOf("k")->done, 4) << "never more than the total";
    p.incomingUpdate("k", 4, 4, "u", 10);
    EXPECT_EQ(told, 1) << "an update that changes nothing tells nothing";
    clock.advance(Millis(60'000));
    EXPECT_EQ(p.stalled(clock.steadyMs(), 60'000), std::set<std::string>{"k"});
    EXPECT_DOUBLE_EQ(p.incomingShares().at("k"), 1.0);
    EXPECT_EQ(p.incomingForUid("u")->bytes, 10);

    p.preparingSet("m", true);
    p.outgoingUpdate("m", 1.5);
    EXPECT_DOUBLE_EQ(*p.outgoingOf("m"), 1.0);
    EXPECT_TRUE(p.preparing("m"));
    p.outgoingDone("m");
    EXPECT_FALSE(p.outgoingOf("m"));
    EXPECT_FALSE(p.preparing("m"));
    p.incomingDone("k");
    EXPECT_TRUE(p.incoming().empty());
    EXPECT_EQ(told, 5);
    EXPECT_EQ(p.revision(), 5);
}

}  // namespace zenfa::test

namespace zenfa::test {

// A note to self whose file an own device offered as a drop: its fetch row
// carries the sender "_notes_self_" and the note is filed by notes to self.
TEST_F(DropHeldTest, ANoteWhoseFileCameIsFiledOnceUnderAFreshNameAndOneWhoseFileDidNotKeepsItsText) {
    auto owed = [&](const std::string& uid, const std::string& id, std::optional<std::string> fileName) {
        wire::WrapOptions options;
        options.msgUid = uid;
        options.fileName = fileName;
        options.drop = dropOf(id, static_cast<std::int64_t>(fetchBytes.size()));
        DropFetch fetch;
        fetch.msgUid = uid;
        fetch.sender = "_notes_self_";
        fetch.wire = wire::wrapMessage("  \nmy note\n", options);
        fetch.size = static_cast<std::int64_t>(fetchBytes.size());
        fetch.path = fetchPathIn(mediaDir());
        fetch.at = clock.nowMs();
        ASSERT_TRUE(runTask(noteFetch(*db, fetch)));
    };
    owed("n1", std::string(32, '1'), std::string("../../plan.sh"));
    pass();
    EXPECT_FALSE(row("n1"));
    auto rows = conn().query("SELECT peer_id, direction, plaintext, file_path, media_path FROM messages WHERE msg_uid = ?",
                             {std::string("n1")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("peer_id").asText(), "_notes_self_");
    EXPECT_EQ(rows[0].at("direction").asText(), "in");
    const std::string path = rows[0].at("file_path").asText();
    EXPECT_EQ(path.rfind(mediaDir() + "/in_", 0), 0u) << path;
    EXPECT_FALSE(path.ends_with(".sh")) << path;
    EXPECT_EQ(contentOf(path), fetchBytes);
    EXPECT_EQ(callsStarting("got").size(), 1u);

    // The same note again (a second copy's row) files nothing more.
    owed("n1", std::string(32, '2'), std::nullopt);
    pass();
    EXPECT_EQ(count("messages", "msg_uid = 'n1'"), 1);
    EXPECT_FALSE(row("n1"));

    // A file that will not come leaves the note's text and the not-saved line.
    fetchAnswer = "error: gone";
    owed("n2", std::string(32, '3'), std::nullopt);
    pass();
    rows = conn().query("SELECT plaintext, media_path FROM messages WHERE msg_uid = ?", {std::string("n2")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("plaintext").asText(), "my note\nAn attachment could not be saved on this computer");
    EXPECT_TRUE(rows[0].at("media_path").isNull());
}

TEST_F(DropHeldTest, HeldFetchesGoWhenEverydaySendingResumes) {
    BootSteps steps;
    wireFileDrops(*state, steps);
    bindDrops(*state);
    online = false;
    arrive("u1", std::nullopt, std::string(32, '1'));
    spinUntil([&] { return !drops().passRuns(); });
    ASSERT_TRUE(row("u1"));
    online = true;
    state->outbox().ports().resumeOthers();
    EXPECT_TRUE(spinUntil([&] { return !row("u1"); }));
    EXPECT_TRUE(message("u1"));
}

}  // namespace zenfa::test
