// Dates, numbers, text direction and emphasis and slot marks in the app language.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "l10n/dates.h"
#include "l10n/l10n.h"
#include "l10n/marked.h"
#include "l10n/numbers.h"

using namespace zenfa;

namespace {

// Monday 14 December 2026, 09:05:30 local time.
const QDateTime kMonday(QDate(2026, 12, 14), QTime(9, 5, 30));

struct InLanguage {
    explicit InLanguage(const char* language, const char* script = "") { setL10nLocale({language, script, {}}); }
    ~InLanguage() { setL10nLocale({"en", {}, {}}); }
};

}  // namespace

TEST(Dates, PatternsOfTheFourLanguages) {
    struct Case {
        const char* language;
        std::string (*write)(const QDateTime&);
        const char* text;
    };
    const Case cases[] = {
        {"en", dayMonth, "14 Dec"},
        {"de", dayMonth, "14. Dez."},
        {"fr", dayMonth, "14 déc."},
        {"es", dayMonth, "14 dic"},
        {"en", dayMonthYear, "14 Dec 2026"},
        {"es", dayMonthLong, "14 de diciembre"},
        {"en", hourMinute, "09:05"},
        {"de", hourMinute, "09:05"},
        {"fr", hourMinute, "09:05"},
        {"es", hourMinute, "9:05"},
        {"de", longDateTime, "Montag, 14. Dezember 2026 09:05"},
        {"en", longDateTime, "Monday, 14 December 2026 09:05"},
        {"en", mediumDateTime, "14 Dec 2026 09:05:30"},
        {"en", dayMonthTime, "14 Dec 09:05"},
        {"en", weekdayShort, "Mon"},
        {"de", weekdayShort, "Mo"},
        {"fr", weekdayShort, "lun."},
        {"fr", weekday, "lundi"},
        {"es", weekday, "lunes"},
        {"en", weekdayTime, "Mon 09:05"},
        {"en", monthYear, "December 2026"},
        {"fr", monthYear, "Décembre 2026"},
        {"es", monthYear, "Diciembre de 2026"},
    };
    for (const Case& c : cases) {
        InLanguage language(c.language);
        EXPECT_EQ(c.write(kMonday), c.text) << c.language;
    }
}

TEST(Dates, YearShownOnlyOutsideTheCurrentYear) {
    InLanguage english("en");
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime thisYear(QDate(now.date().year(), 12, 14), QTime(9, 5));
    const QDateTime lastYear(QDate(now.date().year() - 1, 12, 14), QTime(9, 5));
    EXPECT_EQ(dayMonthMaybeYear(thisYear), "14 Dec");
    EXPECT_EQ(dayMonthMaybeYear(lastYear), "14 Dec " + std::to_string(now.date().year() - 1));
    EXPECT_EQ(dayMonthMaybeYear(kMonday, QDateTime(QDate(2025, 6, 1), QTime())), "14 Dec 2026");
    EXPECT_EQ(dayMonthMaybeYear(QDateTime(QDate(2026, 1, 1), QTime()), kMonday), "1 Jan");
    InLanguage french("fr");
    EXPECT_EQ(monthMaybeYear(thisYear), "Décembre");
    EXPECT_EQ(monthMaybeYear(lastYear), "Décembre " + std::to_string(now.date().year() - 1));
}

TEST(Dates, TheDateKeepsItsOwnZone) {
    InLanguage english("en");
    const QDateTime utc(QDate(2026, 12, 14), QTime(23, 30), QTimeZone::utc());
    EXPECT_EQ(hourMinute(utc), "23:30");
    EXPECT_EQ(hourMinute(utc.toOffsetFromUtc(2 * 3600)), "01:30");
    EXPECT_EQ(dayMonth(utc.toOffsetFromUtc(2 * 3600)), "15 Dec");
}

TEST(Dates, CapitalsWeekStartAndLocales) {
    {
        InLanguage turkish("tr");
        EXPECT_EQ(dateCaps("aralik istanbul"), "ARALİK İSTANBUL");
    }
    {
        InLanguage german("de");
        EXPECT_EQ(dateCaps("dienstag"), "DIENSTAG");
        EXPECT_EQ(weekStartDay(), 1);
    }
    for (const char* language : {"en", "fr", "es"}) {
        InLanguage l(language);
        EXPECT_EQ(weekStartDay(), 1) << language;
    }
    for (const char* language : {"fa", "ar"}) {
        InLanguage l(language);
        EXPECT_EQ(weekStartDay(), 6) << language;
    }
    EXPECT_EQ(intlLocaleFor("zh", "Hans"), "zh");
    EXPECT_EQ(intlLocaleFor("zh", "Hant"), "zh_TW");
    EXPECT_EQ(intlLocaleFor("pt", ""), "pt");
    EXPECT_EQ(intlLocaleFor("ar", ""), "ar_EG");
    EXPECT_EQ(intlLocaleFor("en", ""), "en_GB");
}

TEST(Numbers, InEachLanguage) {
    struct Case {
        const char* language;
        std::string text;
        const char* expected;
    };
    auto in = [](const char* language, auto write) {
        InLanguage l(language);
        return write();
    };
    const Case cases[] = {
        {"en", in("en", [] { return whole(1234567); }), "1,234,567"},
        {"de", in("de", [] { return whole(1234567); }), "1.234.567"},
        {"es", in("es", [] { return whole(1234567); }), "1.234.567"},
        {"fr", in("fr", [] { return whole(1234567); }), "1\u202F234\u202F567"},
        {"es", in("es", [] { return whole(1000); }), "1.000"},
        {"es", in("es", [] { return whole(999); }), "999"},
        {"en", in("en", [] { return whole(-1500); }), "-1,500"},
        {"en", in("en", [] { return decimal(1, 2.25); }), "2.3"},
        {"de", in("de", [] { return decimal(1, 2.25); }), "2,3"},
        {"en", in("en", [] { return decimal(1, 2); }), "2.0"},
        {"de", in("de", [] { return decimal(1, 2); }), "2,0"},
        {"en", in("en", [] { return decimal(0, 2.5); }), "3"},
        {"en", in("en", [] { return decimal(2, 1234.5); }), "1,234.50"},
        {"en", in("en", [] { return twoDigits(7); }), "07"},
        {"en", in("en", [] { return twoDigits(0); }), "00"},
        {"en", in("en", [] { return twoDigits(100); }), "100"},
        {"es", in("es", [] { return twoDigits(1234); }), "1234"},
        {"en", in("en", [] { return percent(0.42); }), "42%"},
        {"de", in("de", [] { return percent(0.42); }), "42\u00A0%"},
        {"fr", in("fr", [] { return percent(0.42); }), "42\u00A0%"},
        {"es", in("es", [] { return percent(0.42); }), "42\u00A0%"},
        {"en", in("en", [] { return percent(0); }), "0%"},
        {"en", in("en", [] { return percent(1); }), "100%"},
        {"en", in("en", [] { return percent(0.125); }), "13%"},
        // The date locale of Arabic writes Arabic-Indic digits; the Arabic catalogue does not.
        {"ar", in("ar", [] { return whole(12); }), "١٢"},
        {"ar", in("ar", [] { return l10n().groupChatHere(12, "1h"); }), "1h · 12 هنا"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.language;
}

TEST(Direction, FirstStrongCodePointDecides) {
    struct Case {
        const char* text;
        TextDir dir;
    };
    const Case cases[] = {
        {"hello", TextDir::ltr},
        {"שלום", TextDir::rtl},
        {"123 שלום", TextDir::rtl},
        {"123", TextDir::none},
        {"", TextDir::none},
        {"?! 🙂", TextDir::none},
        {"\u0663abc", TextDir::rtl},  // an Arabic-Indic digit is in the range
        {"abc שלום", TextDir::ltr},
        {"\uFEFFabc", TextDir::rtl},
        {"Ωμέγα", TextDir::ltr},
        {"Привет", TextDir::ltr},
        {"你好", TextDir::ltr},
        {"🙂 مرحبا", TextDir::rtl},
        {"\U00010900", TextDir::rtl},  // Phoenician, outside the BMP
    };
    for (const Case& c : cases) EXPECT_EQ(writtenDir(c.text), c.dir) << c.text;
    EXPECT_EQ(ltr("@sam"), "\u2066@sam\u2069");
    EXPECT_EQ(ltr(""), "\u2066\u2069");
}

TEST(Marks, EmphasisPieces) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, bool>> pieces;
    };
    const Case cases[] = {
        {"plain words", {{"plain words", false}}},
        {"", {}},
        {"*word*", {{"word", true}}},
        {"one**two", {{"one", false}, {"two", false}}},
        {"**", {}},
        {"*Bold* start", {{"Bold", true}, {" start", false}}},
        {"Your *favourites*", {{"Your ", false}, {"favourites", true}}},
        {"open *after", {{"open ", false}, {"after", true}}},
        {"a\n*b\nc* d", {{"a\n", false}, {"b\nc", true}, {" d", false}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, bool>> got;
        for (const MarkedPiece& p : markedPieces(c.text)) got.emplace_back(p.text, p.emphasised);
        EXPECT_EQ(got, c.pieces) << c.text;
    }
}

TEST(Marks, AroundTheSlot) {
    InLanguage english("en");
    const AppLocalizations& l = l10n();
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(aroundSlot([&](std::string_view s) { return l.zenfaLinkTextClosesIn(s); }), Pair("Closes in ", ""));
    EXPECT_EQ(aroundSlot([&](std::string_view s) { return l.groupChatHere(4, s); }), Pair("", " · 4 here"));
    EXPECT_EQ(aroundSlot([](std::string_view) { return std::string("No slot"); }), Pair("No slot", ""));
    EXPECT_EQ(aroundSlot([](std::string_view s) { return std::string(s) + " and " + std::string(s); }),
              Pair("", " and \uE000"));
    InLanguage spanish("es");
    EXPECT_EQ(aroundSlot([&](std::string_view s) { return l10n().zenfaLinkTextClosesIn(s); }), Pair("Se cierra en ", ""));
}
