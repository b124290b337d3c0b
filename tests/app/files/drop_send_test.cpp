// Offering drops: the day budget, the engine's answers, cancel during an
// offer, withdrawing stored offers, and what chats and groups take.
#include "files_fixture.h"

#include "app/files/drop_texts.h"

namespace zenfa::test {

namespace {

std::string goodAnswer(bool sent = true) {
    return dumpJson(Json{{"id", std::string(32, 'c')},
                         {"key", std::string(64, 'a')},
                         {"size", 20'000},
                         {"chunks", 1},
                         {"sum", std::string(64, 'b')},
                         {"tokens", {{"bob", std::string(64, '1')}}},
                         {"sent", sent}});
}

}  // namespace

class DropSendTest : public FilesTest {
protected:
    std::pair<std::optional<DropSent>, std::string> send(const std::string& path, const std::string& uid = "u1") {
        return runTask(drops().sendDrop({"bob"}, path, uid));
    }
    std::string container() { return drops().ports.containerId(); }
};

TEST_F(DropSendTest, OffersAndCountsTheDay) {
    sendAnswer = goodAnswer();
    const std::string path = writeFile("big.bin", 20'000);
    // Progress read while the offer runs never shows more than 97 %.
    std::vector<double> shares;
    drops().ports.outgoing = [&](const std::string&, double share) { shares.push_back(share); };
    progress["s:u1"] = FileProgress{100, false, 100};
    onSend = [&] { clock.advance(Millis(450)); };

    const auto [sent, word] = send(path);
    EXPECT_EQ(word, "ok");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->frameFor("bob")->token, std::string(64, '1'));
    ASSERT_EQ(callsStarting("send").size(), 1u);
    EXPECT_EQ(callsStarting("send")[0], "send " + dropSendJob({"bob"}, path, "u1"));
    ASSERT_FALSE(shares.empty());
    EXPECT_DOUBLE_EQ(shares.back(), 0.97);
    EXPECT_EQ(drops().dropDays[container()], utcDayOf(clock.nowMs()) + " 20000 1");

    // "sent": false is not counted.
    sendAnswer = goodAnswer(false);
    EXPECT_EQ(send(path, "u2").second, "ok");
    EXPECT_EQ(drops().dropDays[container()], utcDayOf(clock.nowMs()) + " 20000 1");
}

TEST_F(DropSendTest, DayBudgetRefusesWithoutAskingTheEngine) {
    sendAnswer = goodAnswer();
    const std::string path = writeFile("big.bin", 20'000);
    const std::string today = utcDayOf(clock.nowMs());
    struct Case {
        std::string tally;
        std::string word;
    };
    for (const auto& c : std::vector<Case>{
             {today + " 0 300", "error: limit"},                                     // the 301st drop
             {today + " " + std::to_string(kDropDayBytes - 19'999) + " 1", "error: limit"},  // past 1 GiB
             {today + " " + std::to_string(kDropDayBytes - 20'000) + " 299", "ok"},  // exactly at both limits
             {"2027-01-14 0 300", "ok"},                                             // yesterday's tally
             {today + " 0", "ok"},                                                   // malformed: counts nothing
         }) {
        calls.clear();
        drops().dropDays[container()] = c.tally;
        EXPECT_EQ(send(path).second, c.word) << c.tally;
        EXPECT_EQ(callsStarting("send").size(), c.word == "ok" ? 1u : 0u) << c.tally;
    }
    // A new UTC day starts the budget again.
    drops().dropDays[container()] = today + " 0 300";
    clock.advance(Millis(24 * 3'600'000));
    EXPECT_EQ(send(path).second, "ok");
    EXPECT_EQ(drops().dropDays[container()], utcDayOf(clock.nowMs()) + " 20000 1");
}

TEST_F(DropSendTest, RefusalsUnreadableFilesAndCancel) {
    const std::string path = writeFile("big.bin", 20'000);
    sendAnswer = "error: full";
    auto [none, word] = send(path);
    EXPECT_FALSE(none);
    EXPECT_EQ(word, "error: full");
    EXPECT_FALSE(drops().dropDays.contains(container()));

    sendAnswer = "{\"id\": 1}";  // no valid drop: the engine's text goes back
    EXPECT_EQ(send(path).second, "{\"id\": 1}");

    EXPECT_EQ(send(folder.path() + "/missing.bin").second, "error: read");

    // Stopped while the engine offers it: withdrawn, counted nonetheless.
    sendAnswer = goodAnswer();
    calls.clear();
    onSend = [&] { drops().cancelledMedia.insert("u7"); };
    const auto cancelled = send(path, "u7");
    EXPECT_FALSE(cancelled.first);
    EXPECT_EQ(cancelled.second, "error: cancelled");
    ASSERT_TRUE(spinUntil([&] { return !callsStarting("back").empty(); }));
    EXPECT_EQ(callsStarting("back")[0], "back " + dropSendJob({"-"}, path, "u7"));
    EXPECT_EQ(drops().dropDays[container()], utcDayOf(clock.nowMs()) + " 20000 1");
}

TEST_F(DropSendTest, TakeBackOfAStoredMessageChoosesItsFile) {
    const std::string big = writeFile("big.bin", 20'000), small = writeFile("small.bin", 12'288);
    auto save = [&](const std::string& uid, const std::string& direction, std::optional<std::string> file,
                    std::optional<std::string> media) {
        SaveMessage m;
        m.peerId = "bob";
        m.direction = direction;
        m.uid = uid;
        m.filePath = file;
        m.mediaPath = media;
        runTask(db->saveMessage(m));
    };
    save("out-file", "out", big, small);
    save("out-media", "out", std::nullopt, big);
    save("out-small", "out", small, std::nullopt);
    save("in-file", "in", big, std::nullopt);

    runTask(drops().takeDropBackOf("out-file"));
    ASSERT_TRUE(spinUntil([&] { return callsStarting("back").size() == 1; }));
    EXPECT_EQ(callsStarting("values")[0], "values " + dropSendJob({"-"}, big, "out-file"));
    EXPECT_EQ(callsStarting("back")[0], R"(back {"host":"f1","id":"d9","own":"o9"})");

    calls.clear();
    runTask(drops().takeDropBackOf("out-media"));
    ASSERT_TRUE(spinUntil([&] { return callsStarting("back").size() == 1; }));
    EXPECT_EQ(callsStarting("values")[0], "values " + dropSendJob({"-"}, big, "out-media"));

    calls.clear();
    for (const char* uid : {"out-small", "in-file", "nowhere"}) runTask(drops().takeDropBackOf(uid));
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls.empty());

    // Nothing leaves while sends over the link are held.
    drops().ports.linkSendsHeld = [] { return true; };
    runTask(drops().takeDropBackOf("out-file"));
    runTask(drops().takeDropBack(big, "out-file"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(DropSendTest, WhatContactsAndGroupsTake) {
    addContact("both", "fb,sv");
    addContact("spoils", "sv");
    addContact("none", "");
    drops().ports.isDevId = [](const std::string& id) { return id == "dev:1"; };
    addContact("dev:1", "fb,sv");
    struct Case {
        std::string peer;
        bool drops, spoilers;
    };
    for (const auto& c : std::vector<Case>{
             {"both", true, true}, {"spoils", false, true}, {"none", false, false},
             {"stranger", false, false}, {"dev:1", false, false}}) {
        EXPECT_EQ(runTask(drops().dropsFor(c.peer)), c.drops) << c.peer;
        EXPECT_EQ(runTask(drops().spoilersFor(c.peer)), c.spoilers) << c.peer;
    }
    runTask(db->createGroup("g-all", "g", {"me", "both"}, std::string("me"), true));
    runTask(db->createGroup("g-mixed", "g", {"me", "both", "spoils"}, std::string("me"), true));
    runTask(db->createGroup("g-me", "g", {"me"}, std::string("me"), true));
    runTask(db->createGroup("g-unknown", "g", {"me", "both", "stranger"}, std::string("me"), true));
    EXPECT_TRUE(runTask(drops().dropsForGroup("g-all")));
    EXPECT_FALSE(runTask(drops().dropsForGroup("g-mixed")));
    EXPECT_TRUE(runTask(drops().spoilersForGroup("g-mixed")));
    EXPECT_FALSE(runTask(drops().dropsForGroup("g-me")));
    EXPECT_FALSE(runTask(drops().spoilersForGroup("g-me")));
    EXPECT_FALSE(runTask(drops().dropsForGroup("g-unknown")));

    // Limits: 50 MiB only where drops go and the route allows them.
    drops().ports.sendMode = [] { return std::string("private"); };
    services = false;
    EXPECT_EQ(runTask(drops().fileLimitFor("both")), kDropFileMost);
    EXPECT_EQ(runTask(drops().fileLimitFor("spoils")), kSlicedFileMost);
    EXPECT_EQ(runTask(drops().fileLimitForGroup("g-all")), kDropFileMost);
    drops().ports.sendMode = [] { return std::string("balanced"); };
    EXPECT_EQ(runTask(drops().fileLimitFor("both")), kSlicedFileMost);
    EXPECT_EQ(runTask(drops().fileLimitForGroup("g-all")), kSlicedFileMost);
    services = true;
    EXPECT_EQ(runTask(drops().fileLimitFor("both")), kDropFileMost);

    // A database that cannot be read counts as taking nothing.
    conn().execute("ALTER TABLE contacts RENAME TO contacts_gone");
    EXPECT_FALSE(runTask(drops().dropsFor("both")));
}

}  // namespace zenfa::test
