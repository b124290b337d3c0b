// The vouchers sheet: how a vouch's time is worded, the title's number, the
// verified check and the note line, and no sheet for a peer without vouches.
#include <gtest/gtest.h>

#include <QDateTime>

#include "l10n/dates.h"
#include "screens/identity/vouchers_sheet.h"
#include "support/event_loop.h"
#include "widgets/kit/kit_text.h"

namespace zenfa {
namespace {

constexpr std::int64_t kHour = 3'600'000, kDay = 24 * kHour;

TEST(Vouchers, TimesAreAClockTimeAWeekdayOrADate) {
    const std::int64_t now = QDateTime(QDate(2026, 12, 17), QTime(12, 0)).toMSecsSinceEpoch();
    const auto at = [](std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms); };
    EXPECT_EQ(vouchTimeText(now - 23 * kHour, now), hourMinute(at(now - 23 * kHour)));
    EXPECT_EQ(vouchTimeText(now - 3 * kDay, now), weekdayShort(at(now - 3 * kDay)));
    EXPECT_EQ(vouchTimeText(now - 6 * kDay - kHour, now), weekdayShort(at(now - 6 * kDay - kHour)));
    EXPECT_EQ(vouchTimeText(now - 7 * kDay, now), dayMonth(at(now - 7 * kDay)));
}

TEST(Vouchers, RowsCarryTheNameTheCheckAndTheNote) {
    RowList vouches{
        {{"voucher_id", std::string("amber-river-stone")}, {"nickname", std::string("Amber")},
         {"verified", std::int64_t(1)}, {"note", std::string("We sing together")}, {"created_at", std::int64_t(0)}},
        {{"voucher_id", std::string("quiet-maple-lantern")}, {"note", std::string()}, {"created_at", std::int64_t(0)}},
    };
    VouchersSheet two(vouches, 10 * kDay);
    EXPECT_EQ(two.rows(), 2);
    EXPECT_EQ(static_cast<kit::KitText*>(two.findChild<QWidget*>("vouchersTitle"))->text(), "Vouched by 2");
    EXPECT_NE(two.findChild<QWidget*>("vouch-0")->findChild<QWidget*>("vouchVerified"), nullptr);
    EXPECT_EQ(two.findChild<QWidget*>("vouch-1")->findChild<QWidget*>("vouchVerified"), nullptr);
    EXPECT_NE(two.findChild<QWidget*>("vouch-0")->findChild<QWidget*>("vouchNote"), nullptr);
    EXPECT_EQ(two.findChild<QWidget*>("vouch-1")->findChild<QWidget*>("vouchNote"), nullptr) << "an empty note";

    VouchersSheet one(RowList{vouches[1]}, 10 * kDay);
    EXPECT_EQ(static_cast<kit::KitText*>(one.findChild<QWidget*>("vouchersTitle"))->text(), "Vouched by");
}

TEST(Vouchers, NoVouchesOpenNoSheet) {
    QWidget from;
    const bool opened = test::runTask(showVouchersSheet(&from, "nobody-at-all", [](std::string) -> QCoro::Task<RowList> {
        co_return RowList{};
    }));
    EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace zenfa
