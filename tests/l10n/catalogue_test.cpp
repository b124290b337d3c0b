// Finding a catalogue by locale, plural choice and counts in each language,
// select cases, and the two process-wide catalogues.
#include <gtest/gtest.h>

#include "l10n/catalogue_lookup.h"
#include "l10n/l10n.h"
#include "l10n/message_parts.h"

using namespace zenfa;

namespace {

std::unique_ptr<AppLocalizations> of(const char* language) {
    return lookupAppLocalizations({QString::fromLatin1(language), {}, {}});
}

}  // namespace

TEST(CatalogueLookup, LocaleToCatalogue) {
    struct Case {
        LocaleTag locale;
        const char* localeId;
    };
    const Case cases[] = {
        {{"zh", "Hant", {}}, "zh_Hant"},
        {{"zh", "Hant", "CN"}, "zh_Hant"},
        {{"zh", {}, "TW"}, "zh"},  // the region is not looked at here
        {{"zh", "Hans", {}}, "zh"},
        {{"in", {}, {}}, "id"},
        {{"IN", {}, "ID"}, "id"},
        {{"pt", {}, "PT"}, "pt"},
        {{"de", {}, "AT"}, "de"},
        {{"ar", {}, {}}, "ar"},
        {{"en", {}, "US"}, "en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lookupAppLocalizations(c.locale)->localeId(), c.localeId) << c.locale.name().toStdString();
    }
}

TEST(CatalogueLookup, UnsupportedLanguagesAreRefused) {
    for (const char* language : {"iw", "he", "mo", "xx", ""}) {
        EXPECT_FALSE(AppLocalizationsDelegate::isSupported({language, {}, {}})) << language;
        try {
            lookupAppLocalizations({language, {}, {}});
            ADD_FAILURE() << language << " was looked up";
        } catch (const UnsupportedLocale& e) {
            EXPECT_EQ(std::string(e.what()).rfind("AppLocalizations.delegate failed to load unsupported locale \"", 0), 0u);
        }
    }
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported({"in", {}, {}}));
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported({"zh", "Hant", "HK"}));
    EXPECT_EQ(canonicalLanguage("drw"), "prs");
    EXPECT_EQ(canonicalLanguage("tnf"), "prs");
    EXPECT_EQ(canonicalLanguage("jw"), "jv");
    EXPECT_EQ(supportedLocales().size(), 17u);
    EXPECT_EQ(supportedLocales().back(), (LocaleTag{"zh", "Hant", {}}));
}

// Every offered language answers with its own catalogue, none falls back to English.
TEST(CatalogueLookup, EveryOfferedLanguageHasTextsOfItsOwn) {
    const char* languages[] = {"de", "fr", "es", "pt", "it", "pl", "ru", "uk",
                               "tr", "zh", "vi", "id", "hi", "fa", "ar"};
    const std::string english = of("en")->roomLinkEndsIn("5m");
    for (const char* language : languages) {
        const auto texts = of(language);
        EXPECT_EQ(texts->localeId(), language);
        EXPECT_NE(texts->roomLinkEndsIn("5m"), english) << language;
    }
}

TEST(CatalogueLookup, TraditionalChineseHasTextsOfItsOwn) {
    auto hant = lookupAppLocalizations({"zh", "Hant", {}});
    EXPECT_EQ(hant->localeId(), "zh_Hant");
    EXPECT_EQ(hant->roomLinkEndsIn("5m"), "5m後結束");
    EXPECT_EQ(of("zh")->roomLinkEndsIn("5m"), "5m后结束");
    // "other" alone, with the same exact forms as the Simplified texts.
    EXPECT_EQ(hant->searchKeptMatches(1000000), "1,000,000 個結果 · 開啟聊天檢視");
    EXPECT_EQ(hant->flowVaultPickButton(0), "暫無可隱藏的聊天");
    EXPECT_EQ(hant->devicesUnlinksSoon(1), "除非你開啟它，否則明天將取消關聯");
    EXPECT_EQ(hant->devicesUnlinksSoon(2), "除非你開啟它，否則將在 2 天後取消關聯");
}

TEST(CatalogueMessages, PluralFormsAndCounts) {
    struct Case {
        const char* language;
        std::int64_t n;
        const char* text;
    };
    const Case cases[] = {
        {"en", 0, "0 matches · open the chat to see them"},
        {"en", 1, "1 match · open the chat to see it"},
        {"en", 1000, "1,000 matches · open the chat to see them"},
        {"de", 0, "0 Treffer · öffne den Chat, um sie zu sehen"},
        {"de", 1000, "1.000 Treffer · öffne den Chat, um sie zu sehen"},
        // French "one" covers 0 and 1; a million is "many", which falls back to "other".
        {"fr", 0, "0 résultat · ouvrez la discussion pour le voir"},
        {"fr", 1, "1 résultat · ouvrez la discussion pour le voir"},
        {"fr", 2, "2 résultats · ouvrez la discussion pour les voir"},
        {"fr", 1000, "1\u202F000 résultats · ouvrez la discussion pour les voir"},
        {"fr", 1000000, "1\u202F000\u202F000 résultats · ouvrez la discussion pour les voir"},
        {"es", 0, "0 coincidencias · abre el chat para verlas"},
        {"es", 1000, "1.000 coincidencias · abre el chat para verlas"},
        {"es", 1000000, "1.000.000 coincidencias · abre el chat para verlas"},
        // Portuguese "one" also covers 0, and a million is "many" there too.
        {"pt", 0, "0 resultado · abra a conversa para vê-lo"},
        {"pt", 1, "1 resultado · abra a conversa para vê-lo"},
        {"pt", 2, "2 resultados · abra a conversa para vê-los"},
        {"pt", 1000000, "1.000.000 resultados · abra a conversa para vê-los"},
        // Italian "one" is 1 alone; a million is "many", which falls back to "other".
        {"it", 0, "0 risultati · apri la chat per vederli"},
        {"it", 1, "1 risultato · apri la chat per vederlo"},
        {"it", 1000000, "1.000.000 risultati · apri la chat per vederli"},
        // Chinese has "other" alone: 1 takes the same form as a million.
        {"zh", 0, "0 个结果 · 打开聊天查看"},
        {"zh", 1, "1 个结果 · 打开聊天查看"},
        {"zh", 1000000, "1,000,000 个结果 · 打开聊天查看"},
        // Turkish keeps the noun singular after any number, so one and other read the same.
        {"tr", 1, "1 eşleşme · görmek için sohbeti aç"},
        {"tr", 1000, "1.000 eşleşme · görmek için sohbeti aç"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(of(c.language)->searchKeptMatches(c.n), c.text) << c.language << " " << c.n;
    }
}

TEST(CatalogueMessages, ZeroFormComesBeforeTheLanguageRule) {
    const char* expected[7][3] = {{"No digits", "1 digit", "2 digits"},
                                  {"Keine Ziffern", "1 Ziffer", "2 Ziffern"},
                                  {"Aucun chiffre", "1 chiffre", "2 chiffres"},
                                  {"Ningún dígito", "1 dígito", "2 dígitos"},
                                  {"Nenhum dígito", "1 dígito", "2 dígitos"},
                                  {"Nessuna cifra", "1 cifra", "2 cifre"},
                                  {"没有数字", "1 位数字", "2 位数字"}};
    const char* languages[7] = {"en", "de", "fr", "es", "pt", "it", "zh"};
    for (int l = 0; l < 7; ++l) {
        auto catalogue = of(languages[l]);
        for (int n = 0; n < 3; ++n) EXPECT_EQ(catalogue->a11yPinDigits(n), expected[l][n]) << languages[l];
    }
    EXPECT_EQ(of("en")->chatOf(3, 2), "*2* of 3 matches");
    EXPECT_EQ(of("en")->chatOf(1, 1), "*1* of 1 match");
    // The hide picker: zero form, a written or formatted one, then other with grouping.
    const char* hide[7][4] = {
        {"Hide nothing yet", "Hide 1 chat", "Hide 2 chats", "Hide 1,000 chats"},
        {"Noch nichts verstecken", "1 Chat verstecken", "2 Chats verstecken", "1.000 Chats verstecken"},
        {"Ne rien masquer pour l’instant", "Masquer 1 discussion", "Masquer 2 discussions",
         "Masquer 1\u202F000 discussions"},
        {"No ocultar nada por ahora", "Ocultar 1 chat", "Ocultar 2 chats", "Ocultar 1.000 chats"},
        {"Não ocultar nada ainda", "Ocultar 1 conversa", "Ocultar 2 conversas", "Ocultar 1.000 conversas"},
        {"Non nascondere ancora nulla", "Nascondi 1 chat", "Nascondi 2 chat", "Nascondi 1.000 chat"},
        {"暂无可隐藏的聊天", "隐藏 1 个聊天", "隐藏 2 个聊天", "隐藏 1,000 个聊天"}};
    const std::int64_t picked[4] = {0, 1, 2, 1000};
    for (int l = 0; l < 7; ++l) {
        auto catalogue = of(languages[l]);
        for (int n = 0; n < 4; ++n) EXPECT_EQ(catalogue->flowVaultPickButton(picked[n]), hide[l][n]) << languages[l];
    }
    // A device about to unlink itself: today, tomorrow, in n days (French and Portuguese take the zero form for 0;
    // Chinese, with "other" alone, says tomorrow through an exact =1 form).
    const char* unlinks[7][3] = {
        {"Unlinks today unless you open it", "Unlinks tomorrow unless you open it", "Unlinks in 2 days unless you open it"},
        {"Trennt sich heute, wenn du es nicht öffnest", "Trennt sich morgen, wenn du es nicht öffnest",
         "Trennt sich in 2 Tagen, wenn du es nicht öffnest"},
        {"Se dissocie aujourd’hui si vous ne l’ouvrez pas", "Se dissocie demain si vous ne l’ouvrez pas",
         "Se dissocie dans 2 jours si vous ne l’ouvrez pas"},
        {"Se desvincula hoy si no lo abres", "Se desvincula mañana si no lo abres", "Se desvincula en 2 días si no lo abres"},
        {"Se desvincula hoje, a não ser que você o abra", "Se desvincula amanhã, a não ser que você o abra",
         "Se desvincula em 2 dias, a não ser que você o abra"},
        {"Si scollega oggi se non lo apri", "Si scollega domani se non lo apri", "Si scollega tra 2 giorni se non lo apri"},
        {"除非你打开它，否则今天将取消关联", "除非你打开它，否则明天将取消关联", "除非你打开它，否则将在 2 天后取消关联"}};
    for (int l = 0; l < 7; ++l) {
        auto catalogue = of(languages[l]);
        for (int n = 0; n < 3; ++n) EXPECT_EQ(catalogue->devicesUnlinksSoon(n), unlinks[l][n]) << languages[l];
    }
}

TEST(CatalogueMessages, RussianAndUkrainianFormsFollowTheLastDigits) {
    // One takes 1 and 21 but not 11; few takes 2 to 4 and 22 but not 12 to 14; the rest is many.
    struct Case {
        const char* language;
        std::int64_t n;
        const char* matches;
        const char* chats;
    };
    const Case cases[] = {
        {"ru", 1, "1 совпадение · открой чат, чтобы увидеть", "Скрыть 1 чат"},
        {"ru", 3, "3 совпадения · открой чат, чтобы увидеть", "Скрыть 3 чата"},
        {"ru", 5, "5 совпадений · открой чат, чтобы увидеть", "Скрыть 5 чатов"},
        {"ru", 11, "11 совпадений · открой чат, чтобы увидеть", "Скрыть 11 чатов"},
        {"ru", 12, "12 совпадений · открой чат, чтобы увидеть", "Скрыть 12 чатов"},
        {"ru", 21, "21 совпадение · открой чат, чтобы увидеть", "Скрыть 21 чат"},
        {"ru", 22, "22 совпадения · открой чат, чтобы увидеть", "Скрыть 22 чата"},
        {"ru", 1000, "1\u00A0000 совпадений · открой чат, чтобы увидеть", "Скрыть 1\u00A0000 чатов"},
        {"uk", 1, "1 збіг · відкрий чат, щоб побачити", "Приховати 1 чат"},
        {"uk", 4, "4 збіги · відкрий чат, щоб побачити", "Приховати 4 чати"},
        {"uk", 11, "11 збігів · відкрий чат, щоб побачити", "Приховати 11 чатів"},
        {"uk", 14, "14 збігів · відкрий чат, щоб побачити", "Приховати 14 чатів"},
        {"uk", 21, "21 збіг · відкрий чат, щоб побачити", "Приховати 21 чат"},
        {"uk", 1000, "1\u00A0000 збігів · відкрий чат, щоб побачити", "Приховати 1\u00A0000 чатів"},
    };
    for (const Case& c : cases) {
        auto l = of(c.language);
        EXPECT_EQ(l->searchKeptMatches(c.n), c.matches) << c.language << " " << c.n;
        EXPECT_EQ(l->flowVaultPickButton(c.n), c.chats) << c.language << " " << c.n;
    }
    // An exact 1 wins over the one form that 21 also takes.
    struct Unlink {
        const char* language;
        std::int64_t n;
        const char* text;
    };
    const Unlink unlinks[] = {
        {"ru", 0, "Отвяжется сегодня, если его не открыть"},
        {"ru", 1, "Отвяжется завтра, если его не открыть"},
        {"ru", 21, "Отвяжется через 21 день, если его не открыть"},
        {"ru", 2, "Отвяжется через 2 дня, если его не открыть"},
        {"uk", 1, "Відв’яжеться завтра, якщо його не відкрити"},
        {"uk", 21, "Відв’яжеться через 21 день, якщо його не відкрити"},
        {"uk", 5, "Відв’яжеться через 5 днів, якщо його не відкрити"},
    };
    for (const Unlink& c : unlinks) EXPECT_EQ(of(c.language)->devicesUnlinksSoon(c.n), c.text) << c.language << c.n;
    EXPECT_EQ(of("ru")->notesExportCount(1), "Одна заметка, сначала старые.");
    EXPECT_EQ(of("ru")->notesExportCount(21), "21 заметка, сначала старые.");
    EXPECT_EQ(of("uk")->notesExportCount(1), "Одна нотатка, спершу старіші.");
    // The developer inbox stays English in both.
    EXPECT_EQ(of("ru")->supportWaiting(2), "2 waiting");
    EXPECT_EQ(of("uk")->supportWaiting(0), "No one waiting");
    EXPECT_EQ(of("tr")->supportWaiting(2), "2 waiting");
}

TEST(CatalogueMessages, ArabicTakesAllSixForms) {
    // zero, one, two, few (3 to 10), many (11 to 99), other (100 and up); an exact 0 wins over zero.
    struct Case {
        std::int64_t n;
        const char* matches;
        const char* chats;
    };
    const Case cases[] = {
        {0, "0 نتيجة · افتح الدردشة لتراها", "لا تُخفِ شيئًا بعد"},
        {1, "نتيجة واحدة · افتح الدردشة لتراها", "أخفِ دردشة واحدة"},
        {2, "نتيجتان · افتح الدردشة لتراهما", "أخفِ دردشتين"},
        {3, "3 نتائج · افتح الدردشة لتراها", "أخفِ 3 دردشات"},
        {11, "11 نتيجة · افتح الدردشة لتراها", "أخفِ 11 دردشة"},
        {1000, "1,000 نتيجة · افتح الدردشة لتراها", "أخفِ 1,000 دردشة"},
    };
    auto ar = of("ar");
    for (const Case& c : cases) {
        EXPECT_EQ(ar->searchKeptMatches(c.n), c.matches) << c.n;
        EXPECT_EQ(ar->flowVaultPickButton(c.n), c.chats) << c.n;
    }
}

TEST(CatalogueMessages, PluralPickOfHardCases) {
    using namespace l10n_detail;
    // Arabic has every category; a message without "two" or "few" falls back to "other".
    EXPECT_EQ(pluralPick("ar", 2, {}, kOne), kPickOther);
    EXPECT_EQ(pluralPick("ar", 2, {}, kFew), kPickFew);  // two falls back to few first
    EXPECT_EQ(pluralPick("ar", 3, {}, kFew | kMany), kPickFew);
    EXPECT_EQ(pluralPick("ar", 11, {}, kFew | kMany), kPickMany);
    EXPECT_EQ(pluralPick("ar", 0, {}, kZero), kPickZero);
    EXPECT_EQ(pluralPick("ar", 100, {}, kZero | kOne | kTwo | kFew | kMany), kPickOther);
    // The one form is taken for 1 even where the language puts 1 in no "one" category.
    EXPECT_EQ(pluralPick("zh", 1, {}, kOne), kPickOne);
    EXPECT_EQ(pluralPick("fr", 0, {}, kOne), kPickOne);
    EXPECT_EQ(pluralPick("en", 0, {}, kOne), kPickOther);
    EXPECT_EQ(pluralPick("fr", 0, {0}, kOne), 0);
    EXPECT_EQ(pluralPick("pl", 22, {}, kOne | kFew | kMany), kPickFew);
    EXPECT_EQ(pluralPick("pl", 25, {}, kOne | kFew | kMany), kPickMany);
    EXPECT_EQ(pluralPick("ru", 21, {}, kOne | kFew | kMany), kPickOne);
    EXPECT_EQ(pluralPick("fr", 1000000, {}, kOne), kPickOther);
    EXPECT_EQ(pluralCategory("fr", 1000000), "many");
    EXPECT_EQ(pluralCategory("es", 2000000), "many");
}

TEST(CatalogueMessages, CountsInEachLanguage) {
    using l10n_detail::countText;
    EXPECT_EQ(countText("en", 1000), "1,000");
    EXPECT_EQ(countText("de", 1000), "1.000");
    EXPECT_EQ(countText("fr", 1000), "1\u202F000");
    EXPECT_EQ(countText("es", 1000), "1.000");
    EXPECT_EQ(countText("pl", 1000), "1\u00A0000");
    EXPECT_EQ(countText("en", 999), "999");
    EXPECT_EQ(countText("ar", 1234), "1,234");  // Latin digits in the Arabic catalogue
    EXPECT_EQ(countText("hi", 1234567), "12,34,567");
    EXPECT_EQ(l10n_detail::plainDigits(1000), "1000");
}

TEST(CatalogueMessages, SelectCases) {
    using l10n_detail::selectCase;
    EXPECT_EQ(selectCase("fast", {"private", "fast"}), 1);
    EXPECT_EQ(selectCase("CheckMode.fast", {"private", "fast"}), 1);
    EXPECT_EQ(selectCase("a.b.private", {"private", "fast"}), 0);
    EXPECT_EQ(selectCase("slow", {"private", "fast"}), -1);
    EXPECT_EQ(selectCase("", {"private"}), -1);
    // A check-in started by anything but a push reads "by job".
    EXPECT_EQ(of("en")->appSBy("OK", 12, "push"), "OK, 12s, by push");
    EXPECT_EQ(of("en")->appSBy("OK", 12, "CheckReason.push"), "OK, 12s, by push");
    EXPECT_EQ(of("en")->appSBy("OK", 12, ""), "OK, 12s, by job");
    EXPECT_EQ(of("fr")->appSBy("OK", 12, "periodic"), "OK, 12\u00A0s, par tâche de fond");
}

TEST(CurrentCatalogue, DeveloperCatalogueStaysEnglish) {
    setL10nLocale({"de", {}, {}});
    EXPECT_EQ(l10n().localeId(), "de");
    EXPECT_EQ(l10n().roomLinkEndsIn("1h"), "Endet in 1h");
    EXPECT_EQ(l10nDev().roomLinkEndsIn("1h"), "Ends in 1h");
    EXPECT_EQ(dateLocale(), "de");
    setL10nLocale({"zh", "Hant", {}});
    EXPECT_EQ(l10n().localeId(), "zh_Hant");
    EXPECT_EQ(dateLocale(), "zh_TW");
    setL10nLocale({"en", {}, {}});
    EXPECT_EQ(dateLocale(), "en_GB");
}

TEST(CatalogueMessages, CountLinesInEachLanguage) {
    struct Case {
        const char* language;
        std::int64_t n;
        const char* text;
    };
    const Case banner[] = {
        {"en", 1, "1 new message"},        {"de", 1, "1 neue Nachricht"},     {"fr", 1, "1 nouveau message"},
        {"es", 1, "1 mensaje nuevo"},      {"en", 0, "0 new messages"},       {"de", 0, "0 neue Nachrichten"},
        {"fr", 0, "0 nouveau message"},    {"es", 0, "0 mensajes nuevos"},    {"en", 1000, "1,000 new messages"},
        {"de", 1000, "1.000 neue Nachrichten"}, {"fr", 1000, "1\u202F000 nouveaux messages"},
        {"es", 1000, "1.000 mensajes nuevos"},
    };
    for (const Case& c : banner) EXPECT_EQ(of(c.language)->bannerNewMessages(c.n), c.text) << c.language << c.n;
    EXPECT_EQ(of("en")->a11yNewMessages(1), "New message");
    EXPECT_EQ(of("fr")->a11yNewMessages(0), "Nouveau message");
    EXPECT_EQ(of("es")->roomsAboutHours(1), "1 hora aprox.");
    EXPECT_EQ(of("es")->roomsAboutHours(3), "unas 3 horas");
    EXPECT_EQ(of("en")->vouchTextAndOtherYouKnow("Ana", "Ben", 1), "Ana, Ben and 1 other you know");
    EXPECT_EQ(of("en")->vouchTextAndOtherYouKnow("Ana", "Ben", 4), "Ana, Ben and 4 others you know");
    EXPECT_EQ(of("de")->vouchTextAndOtherYouKnow("Ana", "Ben", 1), "Ana, Ben und 1 weiteren Person, die du kennst");
    // The developer inbox's texts are English in every language; only Persian
    // writes the count in its own digits.
    for (const char* language : {"en", "de", "fr", "es", "pt", "it", "pl", "ru", "uk", "tr", "zh", "vi", "id",
                                 "hi", "ar"}) {
        EXPECT_EQ(of(language)->supportWaiting(0), "No one waiting") << language;
        EXPECT_EQ(of(language)->supportWaiting(1), "1 waiting") << language;
        EXPECT_EQ(of(language)->supportWaiting(2), "2 waiting") << language;
    }
    EXPECT_EQ(lookupAppLocalizations({"zh", "Hant", {}})->supportWaiting(1), "1 waiting");
    EXPECT_EQ(of("fa")->supportWaiting(1), "۱ waiting");
    // One note is written as a word in every language, never as a digit.
    const char* oneNote[] = {"One note, oldest first.", "Eine Notiz, die älteste zuerst.",
                             "Une note, de la plus ancienne à la plus récente.",
                             "Una nota, de la más antigua a la más reciente."};
    const char* hourAgo[] = {"1 hour ago", "vor 1 Stunde", "il y a 1 heure", "hace 1 hora"};
    const char* codes[] = {"en", "de", "fr", "es"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(of(codes[i])->notesExportCount(1), oneNote[i]);
        EXPECT_EQ(of(codes[i])->deliveryMode1HourAgo(1), hourAgo[i]);
    }
    EXPECT_EQ(of("en")->notesExportCount(2), "2 notes, oldest first.");
    EXPECT_EQ(of("de")->deliveryMode1HourAgo(2), "vor 2 Stunden");
    EXPECT_EQ(of("en")->deliveryModeMinAgo(1), "1 min ago");  // no one form in any language
    EXPECT_EQ(of("fr")->deliveryModeMinAgo(1), "il y a 1\u00A0min");
    // Each count of a relay's detail picks its own form; French "one" holds 0.
    EXPECT_EQ(of("en")->appConnectSPagesEvents("r.example 6.1s", "2.5", 0, 1),
              "r.example 6.1s (connect 2.5s, 0 pages, 1 event)");
    EXPECT_EQ(of("fr")->appConnectSPagesEvents("r", "2,5", 0, 1), "r (connexion 2,5\u00A0s, 0 page, 1 événement)");
    EXPECT_EQ(of("de")->appConnectSPagesEvents("r", "2,5", 1000, 2), "r (verbinden 2,5s, 1.000 Seiten, 2 Ereignisse)");
    EXPECT_EQ(of("es")->appOf("r", 1, 1, "0,4", 1, 0), "r (1 de 1, conexión 0,4s, 1 página, 0 eventos)");
    EXPECT_EQ(of("en")->handleNobodyHasClaimed("@sam"), "Nobody has claimed @sam");
    EXPECT_EQ(of("fr")->chatMS("4", "05"), "4\u00A0min 05\u00A0s");
}

TEST(CatalogueMessages, ConversationCounters) {
    const char* languages[] = {"en", "de", "fr", "es"};
    const char* search[] = {"*3* of 1,000 matches", "*3* von 1.000 Treffern", "*3* sur 1\u202F000 résultats",
                            "*3* de 1.000 resultados"};
    const char* single[] = {"*1* of 1 match", "*1* von 1 Treffer", "*1* sur 1 résultat", "*1* de 1 resultado"};
    const char* send[] = {"Send this file?", "Diese Datei senden?", "Envoyer ce fichier\u00A0?", "¿Enviar este archivo?"};
    const char* pins[] = {"This chat has 50 pins already", "In diesem Chat sind schon 50 Nachrichten angeheftet",
                          "Cette discussion a déjà 50 messages épinglés", "Este chat ya tiene 50 mensajes fijados"};
    const char* here[] = {"5m · 1 here", "5m · 1 hier", "5m · 1 ici", "5m · 1 aquí"};
    const char* day[] = {"1d", "1 T", "1\u00A0j", "1d"};
    for (int i = 0; i < 4; ++i) {
        auto l = of(languages[i]);
        EXPECT_EQ(l->chatOf(1000, 3), search[i]);
        EXPECT_EQ(l->chatOf(1, 1), single[i]);
        EXPECT_EQ(l->chatSendThis(1), send[i]);
        EXPECT_NE(l->chatSendThis(2), send[i]);
        EXPECT_EQ(l->groupChatThisChatHasPins(50), pins[i]);
        EXPECT_EQ(l->groupChatHere(1, "5m"), here[i]);
        EXPECT_EQ(l->groupChatD("1"), day[i]);
    }
    EXPECT_EQ(of("en")->chatHealNewSession(""), "'s device started a new secure session");
    EXPECT_EQ(of("de")->chatHealNewSession(""), "Das Gerät von  hat eine neue sichere Sitzung gestartet");
}

TEST(CatalogueMessages, PlainDigitCountsAndZeroForms) {
    EXPECT_EQ(of("en")->pollVotes(1000), "1000 votes");
    EXPECT_EQ(of("fr")->pollVotes(1000), "1000 votes");
    EXPECT_EQ(of("de")->pollVotes(0), "Noch keine Stimmen");
    EXPECT_EQ(of("es")->pollVotes(1), "1 voto");
    EXPECT_EQ(of("en")->groupChatFileReach(0, 5), "Sent · on its way");
    EXPECT_EQ(of("de")->groupChatFileReach(1, 5), "Gesendet · 1 von 5 hat es");
    EXPECT_EQ(of("fr")->groupChatFileReach(1000, 2000), "Envoyé · 1\u202F000 sur 2\u202F000 l’ont reçu");
    EXPECT_EQ(of("fr")->zenfaLinkTextClosesInUpTo(1, "1h"), "Ferme dans 1h · jusqu’à 1 personne");
    EXPECT_EQ(of("en")->zenfaLinkTextClosesInUpTo(1, "1h"), "Closes in 1h · up to 1");
    const char* languages[] = {"en", "de", "fr", "es"};
    const char* daysAgo[] = {"2 days ago", "Vor 2 Tagen", "Il y a 2 jours", "Hace 2 días"};
    const char* leftOne[] = {"1 chat stayed on your phone", "1 Chat ist auf deinem Handy geblieben",
                             "1 discussion est restée sur ton téléphone", "1 chat se quedó en tu teléfono"};
    const char* leftMany[] = {"1,000 chats stayed on your phone", "1.000 Chats sind auf deinem Handy geblieben",
                              "1\u202F000 discussions sont restées sur ton téléphone",
                              "1.000 chats se quedaron en tu teléfono"};
    for (int i = 0; i < 4; ++i) {
        auto l = of(languages[i]);
        EXPECT_EQ(l->settingsBackupDaysAgo(2), daysAgo[i]);
        EXPECT_EQ(l->historyCopyLeftChats(1), leftOne[i]);
        EXPECT_EQ(l->historyCopyLeftChats(1000), leftMany[i]);
    }
    EXPECT_EQ(of("en")->settingsBackupDaysAgo(1000), "1000 days ago");
    // Three people take the one form; the count of the others is bare digits.
    EXPECT_EQ(of("en")->restoreOlderMany("Ana", "Ben", 1),
              "Ana, Ben and 1 other use an older Zenfa. Your chats with them will pause until they update.");
    EXPECT_EQ(of("de")->restoreOlderMany("Ana", "Ben", 1000),
              "Ana, Ben und 1000 weitere nutzen eine ältere Version von Zenfa. Deine Chats mit ihnen pausieren, bis sie "
              "aktualisieren.");
    EXPECT_EQ(of("fr")->restoreOlderMany("Ana", "Ben", 2).substr(0, 30), "Ana, Ben et 2 autres personnes");
}

TEST(CatalogueMessages, CountsWrittenByTheCaller) {
    EXPECT_EQ(of("en")->selectCount(1, "1"), "1 selected");
    EXPECT_EQ(of("fr")->selectCount(1, "1"), "1 sélectionné");
    EXPECT_EQ(of("fr")->selectCount(0, "0"), "0 sélectionné");
    EXPECT_EQ(of("en")->trayToSend(1, "1"), "1 to send");
    EXPECT_EQ(of("en")->sendSheetSend(1, "1"), "Send 1");
    EXPECT_EQ(of("de")->sendSheetSend(1, "1"), "1 senden");
    EXPECT_EQ(of("en")->sendSheetDiscardTitle(1, "1"), "Discard 1 file?");
    EXPECT_EQ(of("en")->sendSheetDiscardTitle(2, "2"), "Discard 2 files?");
    EXPECT_EQ(of("fr")->mediaBubblesB("1\u202F023"), "1\u202F023\u00A0o");
    EXPECT_EQ(of("en")->fileTooBig("51,202 KB", "51,200 KB"), "This file is 51,202 KB. Files can be up to 51,200 KB.");
    // Apostrophes around an argument are written, not taken as quoting.
    EXPECT_EQ(of("en")->settingsTypeWipeToConfirm(of("en")->settingsWipeWord()), "Type 'wipe' to confirm");
    EXPECT_EQ(of("fr")->settingsTypeWipeToConfirm(of("fr")->settingsWipeWord()), "Tapez «\u00A0effacer\u00A0» pour confirmer");
    EXPECT_EQ(of("fr")->restoreGb("1,5"), "1,5\u00A0Go");
    EXPECT_EQ(of("fr")->sizeMb(1023), "1\u202F023\u00A0Mo");
    EXPECT_EQ(of("de")->devicesRemoveTitle("Laptop"), "Laptop entfernen?");
    EXPECT_EQ(of("es")->restoreCouldNotBeReleased("sam"), "No se pudo liberar @sam");
    // The file lock asks for 8 characters and the notes export for 12: always the other form.
    const char* tooShort[] = {"Too short. At least 8 characters.", "Zu kurz. Mindestens 8 Zeichen.",
                              "Trop court. Au moins 8 caractères.", "Demasiado corta. Al menos 8 caracteres."};
    const char* languages[] = {"en", "de", "fr", "es"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(of(languages[i])->lockWordsTooShortAtLeast(8), tooShort[i]);
    EXPECT_EQ(of("en")->photoStoryDataAfterTheEnd(1), "Data after the end of the picture: 1 byte");
    EXPECT_EQ(of("de")->photoStoryDataAfterTheEnd(2), "Daten hinter dem Ende des Bildes: 2 Byte");
    EXPECT_EQ(of("en")->photoStory1Metre(1), "1 metre");
    EXPECT_EQ(of("fr")->photoStory1S("250"), "1/250\u00A0s");
}

TEST(CatalogueMessages, SelectByBadge) {
    EXPECT_EQ(of("en")->profileYouAreAThank("patron"), "You are a patron. Thank you.");
    EXPECT_EQ(of("en")->profileYouAreAThank("Badge.guardian"), "You are a guardian. Thank you.");
    EXPECT_EQ(of("en")->profileYouAreAThank(""), "You are a supporter. Thank you.");
    EXPECT_EQ(of("de")->profileYouAreAThank("unknown"), "Du unterstützt Zenfa als Unterstützer. Danke.");
    EXPECT_EQ(of("es")->profileYouAreAThank("guardian"), "Eres guardián. Gracias.");
}
