// Saved media rows sent again through the slicer, and answers to a
// contact's ask for missing slices.
#include <filesystem>
#include <fstream>

#include "send_fixture.h"

namespace zenfa::test {
namespace {

class MediaSends : public SendTest {
protected:
    MediaSends() {
        outbox().ports().sendChunkedMedia = [this](MediaSend send) {
            sends_.push_back(send);
            std::string a = slicerAnswer_;
            return answerWith(a);
        };
        QObject::connect(&state_, &AppState::changed, [this] { ++notified_; });
    }
    // A file of `bytes` bytes under the test folder.
    std::string fileOf(const std::string& name, std::size_t bytes) {
        const std::string path = folder_.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    }
    void queueMedia(const std::string& peer, const std::string& uid, const std::string& path, bool isFile,
                    std::int64_t sent = 0, const std::string& fileName = "") {
        SaveMessage m;
        m.peerId = peer;
        m.direction = "out";
        m.uid = uid;
        m.sent = sent;
        m.sentAt = now() - 60'000;
        if (isFile) m.filePath = path;
        else m.mediaPath = path;
        if (!fileName.empty()) m.fileName = fileName;
        runTask(db_->saveMessage(m));
    }
    RowMap rowOf(const std::string& uid) { return *runTask(db_->sentMediaRow(uid)); }
    void redeliver(const std::string& uid, std::optional<std::set<std::int64_t>> only = std::nullopt) {
        RowMap row = rowOf(uid);
        const bool isFile = rowTextOr(row, "media_path").empty();
        const std::string path = isFile ? rowTextOr(row, "file_path") : rowTextOr(row, "media_path");
        runTask(outbox()._drainMedia(row, rowTextOr(row, "peer_id"), uid, path, isFile, db_.get(), only));
    }
    void need(const std::string& asker, const std::string& uid, std::vector<std::int64_t> slices) {
        runTask(outbox()._answerNeed(asker, wire::NeedFrame{uid, std::move(slices)}, db_.get()));
    }

    std::vector<MediaSend> sends_;
    std::string slicerAnswer_ = "ok";
    int notified_ = 0;
    bool quiet_ = false;
};

struct AnswerCase {
    std::string answer;
    std::int64_t sentAfter;
    bool revMoves;
    bool notifies;
};

class MediaAnswers : public MediaSends, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(MediaAnswers, SettleTheRowByTheSlicersAnswer) {
    const AnswerCase& c = GetParam();
    addContact("p");
    queueMedia("p", "media000000001", fileOf("a.jpg", 100), false);
    slicerAnswer_ = c.answer;
    const std::int64_t rev = outbox().chatRevOf("p");
    notified_ = 0;
    redeliver("media000000001");
    ASSERT_EQ(sends_.size(), 1u);
    EXPECT_EQ(sentOf("media000000001"), c.sentAfter);
    EXPECT_EQ(outbox().chatRevOf("p") > rev, c.revMoves);
    EXPECT_EQ(notified_ > 0, c.notifies);
}

INSTANTIATE_TEST_SUITE_P(Slicer, MediaAnswers,
                         ::testing::Values(AnswerCase{"ok", 1, true, true}, AnswerCase{"blocked", -1, true, true},
                                           AnswerCase{"busy", 0, false, false},
                                           AnswerCase{"error: stalled", 0, true, false},
                                           AnswerCase{"parked", 0, true, false}),
                         [](const auto& info) {
                             std::string name = info.param.answer.substr(0, info.param.answer.find(':'));
                             return name;
                         });

TEST_F(MediaSends, AFileGoneFromDiskOrAMissingContactSendsNothing) {
    addContact("p");
    const std::string path = fileOf("gone.jpg", 100);
    queueMedia("p", "media000000002", path, false);
    std::filesystem::remove(path);
    redeliver("media000000002");
    queueMedia("nobody", "media000000003", fileOf("b.jpg", 100), false);
    redeliver("media000000003");
    EXPECT_TRUE(sends_.empty());
    EXPECT_EQ(sentOf("media000000002"), 0);
    EXPECT_EQ(sentOf("media000000003"), 0);
}

TEST_F(MediaSends, TheSlicerIsHandedTheRowAndTheContact) {
    addContact("p", false, "p.onion");
    queueMedia("p", "voice000000001", fileOf("v.ogg", 100), true, 0, "voice.ogg");
    queueMedia("p", "picture0000001", fileOf("voice.ogg", 100), false, 0, "voice.ogg");
    redeliver("voice000000001");
    redeliver("picture0000001");
    ASSERT_EQ(sends_.size(), 2u);
    EXPECT_TRUE(sends_[0].voiceNote);
    EXPECT_EQ(sends_[0].fileName, "voice.ogg");
    EXPECT_EQ(sends_[0].onion, "p.onion");
    EXPECT_EQ(sends_[0].xPub, "xp-p");
    EXPECT_TRUE(sends_[0].wantsPow);  // not paired back
    EXPECT_FALSE(sends_[1].fileName.has_value());
    EXPECT_EQ(sends_[1].chatKey, db_->container().chatKey("p"));
}

TEST_F(MediaSends, TheOutboxPassSendsAMediaRowThroughTheSlicer) {
    addContact("p");
    queueMedia("p", "media000000004", fileOf("c.jpg", 100), false);
    pass();
    ASSERT_TRUE(spinUntil([&] { return sentOf("media000000004") == 1; }));
    EXPECT_TRUE(calls_.empty());  // never by the text routes
}

TEST_F(MediaSends, ASliceResendNeverTouchesTheRow) {
    addContact("p");
    queueMedia("p", "media000000005", fileOf("d.jpg", 100), false);
    for (const std::string answer : {"ok", "blocked", "error: stalled"}) {
        slicerAnswer_ = answer;
        redeliver("media000000005", std::set<std::int64_t>{0});
        EXPECT_EQ(sentOf("media000000005"), 0) << answer;
    }
}

TEST_F(MediaSends, ANeedIsAnsweredWithTheAskedSlicesInsideTheFile) {
    addContact("p");
    queueMedia("p", "media000000006", fileOf("e.jpg", 12'288 * 9 + 1), false, 1);  // 10 slices
    need("p", "media000000006", {0, 5, 99'999});
    ASSERT_EQ(sends_.size(), 1u);
    EXPECT_EQ(sends_[0].only, (std::set<std::int64_t>{0, 5}));
    EXPECT_EQ(sentOf("media000000006"), 1);
}

TEST_F(MediaSends, NeedsFromTheWrongAskerOrTooOftenAreNotAnswered) {
    addContact("p");
    addContact("q");
    queueMedia("p", "media000000007", fileOf("f.jpg", 12'288 * 3), false, 1);
    need("q", "media000000007", {0});  // not its recipient
    EXPECT_TRUE(sends_.empty());
    need("p", "media000000007", {0});
    advance(59'999);
    need("p", "media000000007", {0});
    EXPECT_EQ(sends_.size(), 1u);
    for (int i = 0; i < 9; ++i) {
        advance(60'000);
        need("p", "media000000007", {1});
    }
    EXPECT_EQ(sends_.size(), 8u);  // eight answers a run at most
    EXPECT_EQ(outbox().needAnswers.at("media000000007"), 8);

    queueMedia("p", "media000000008", fileOf("g.jpg", 100), false, -1);  // held back
    need("p", "media000000008", {0});
    EXPECT_EQ(sends_.size(), 8u);
}

// A contact asking for slices of thousands of media keeps the answer counts bounded.
TEST_F(MediaSends, TheNeedAnswerCountsStayBounded) {
    addContact("p");
    const std::string path = fileOf("many.jpg", 100);
    const std::size_t many = AppStateOutbox::kNeedAnswersMax + 100;
    auto idOf = [](std::size_t i) { return "need" + std::to_string(10'000'000'000ULL + i).substr(1); };
    auto conn = db_->held();
    conn->execute("BEGIN");
    for (std::size_t i = 0; i < many; ++i)
        conn->execute("INSERT INTO messages (peer_id, direction, plaintext, sent_at, msg_uid, sent, media_path) "
                      "VALUES ('p', 'out', '', ?, ?, 1, ?)",
                      {now() - 60'000, idOf(i), path});
    conn->execute("COMMIT");
    for (std::size_t i = 0; i < many; ++i) {
        need("p", idOf(i), {0});
        advance(1);
    }
    EXPECT_EQ(sends_.size(), many);
    EXPECT_LE(outbox().needAnswers.size(), AppStateOutbox::kNeedAnswersMax);
    EXPECT_LE(outbox().needAnsweredAt.size(), AppStateOutbox::kNeedAnswersMax);
    // The longest unanswered went first; the newest is still counted.
    EXPECT_FALSE(outbox().needAnswers.contains(idOf(0)));
    EXPECT_TRUE(outbox().needAnswers.contains(idOf(many - 1)));
}

TEST_F(MediaSends, ANeedWhileHeldIsReplayedOnceTheHoldLifts) {
    addContact("p");
    queueMedia("p", "media000000009", fileOf("h.jpg", 100), false, 1);
    outbox().decoyHold = true;
    need("p", "media000000009", {0});
    need("p", "media000000009", {0});
    EXPECT_TRUE(sends_.empty());
    EXPECT_EQ(outbox().parkedResends.size(), 1u);
    outbox().decoyHold = false;
    runTask(outbox()._replayHeld());
    ASSERT_TRUE(spinUntil([&] { return sends_.size() == 1; }));
    EXPECT_TRUE(outbox().parkedResends.empty());
}

TEST_F(MediaSends, AParkedSliceResendWhileHeldIsKeptOnceWithItsSlices) {
    addContact("p");
    queueMedia("p", "media000000010", fileOf("i.jpg", 12'288 * 4), false, 1);
    slicerAnswer_ = "parked";
    outbox().ports().liveQuiet = [this] { return quiet_; };
    // The hold starts while the slicer works.
    outbox().ports().sendChunkedMedia = [this](MediaSend send) {
        sends_.push_back(send);
        quiet_ = true;
        return answerWith("parked");
    };
    need("p", "media000000010", {1, 3});
    redeliver("media000000010", std::set<std::int64_t>{1, 3});
    EXPECT_EQ(outbox().parkedResends.size(), 1u);
    quiet_ = false;
    outbox().ports().sendChunkedMedia = [this](MediaSend send) {
        sends_.push_back(send);
        return answerWith("ok");
    };
    runTask(outbox()._replayHeld());
    ASSERT_TRUE(spinUntil([&] { return sends_.size() == 3; }));
    EXPECT_EQ(sends_[2].only, (std::set<std::int64_t>{1, 3}));
}

}  // namespace
}  // namespace zenfa::test
