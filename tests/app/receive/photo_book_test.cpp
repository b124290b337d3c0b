// The photo book tells its listeners only of real changes and keeps the
// bytes of photos that stayed the same; a session's faces come from its
// databases, the vault's over the live one's, never for the developer chat.
#include "app/db/rows/row_sql.h"
#include "app/receive/photo_book.h"
#include "app/session/session.h"
#include "receive_fixture.h"

namespace zenfa::test {
namespace {

Bytes pic(std::uint8_t b) { return Bytes(3, b); }

TEST(PhotoBook, TellsOnlyOfRealChangesAndKeepsUnchangedBytes) {
    PhotoBook book;
    int told = 0;
    QObject::connect(&book, &PhotoBook::changed, [&] { ++told; });
    book.put(std::map<std::string, Bytes>{{"a", pic(1)}, {"b", pic(2)}});
    EXPECT_EQ(told, 1);
    const auto heldA = book.of("a");

    book.put(std::map<std::string, Bytes>{{"a", pic(1)}, {"b", pic(2)}});  // equal, fresh bytes
    EXPECT_EQ(told, 1);
    EXPECT_EQ(book.of("a"), heldA);

    book.put(std::map<std::string, Bytes>{{"a", pic(1)}, {"b", pic(9)}});
    EXPECT_EQ(told, 2);
    EXPECT_EQ(book.of("a"), heldA);

    book.put(std::map<std::string, Bytes>{{"a", pic(1)}});  // one gone, none changed
    EXPECT_EQ(told, 3);
    EXPECT_FALSE(book.has("b"));
}

class PhotoBookOfTest : public ReceiveTest {
protected:
    static std::shared_ptr<VeskDb> unowned(VeskDb& db) { return {&db, [](VeskDb*) {}}; }
    static void theirs(VeskDb& db, const std::string& id, const Bytes& photo) {
        RowSql(awaitTask(db.open())).exec("INSERT INTO contact_photos (vesk_id, theirs) VALUES (?, ?) "
                                          "ON CONFLICT (vesk_id) DO UPDATE SET theirs = excluded.theirs",
                                          {id, photo});
    }
    std::map<std::string, Bytes> book(std::shared_ptr<const Session> session, const std::string& own) {
        auto got = awaitTask(receive().photos().photoBookOf(std::move(session), own));
        EXPECT_TRUE(got.has_value());
        return got.value_or(std::map<std::string, Bytes>{});
    }
};

TEST_F(PhotoBookOfTest, MineOverTheirsVaultOverLiveAndNoDeveloperFace) {
    theirs(*bob.db, "alice", pic(1));
    awaitTask(bob.db->setMinePhoto("carol", pic(2)));
    theirs(*bob.db, "carol", pic(3));
    theirs(*bob.db, " DEV:key", pic(4));
    awaitTask(bob.db->putMyPhoto(5, pic(5)));
    auto live = std::make_shared<const Session>(unowned(*bob.db));
    EXPECT_EQ(book(live, "me"), (std::map<std::string, Bytes>{{"alice", pic(1)}, {"carol", pic(2)}, {"me", pic(5)}}));
    EXPECT_FALSE(book(live, "").contains("me"));

    // Carol's database stands in for an open vault that also holds alice.
    theirs(*carol.db, "alice", pic(7));
    auto withVault = std::make_shared<const Session>(unowned(*bob.db), unowned(*carol.db),
                                                     std::set<std::string>{"alice"}, std::set<std::string>{});
    EXPECT_EQ(book(withVault, "me").at("alice"), pic(7));
}

}  // namespace
}  // namespace zenfa::test
