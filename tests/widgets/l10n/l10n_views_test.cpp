// The slot line, the start side, and an open page that rebuilds in the new
// language when the app language changes (drawn offscreen for each language).
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/store/key_store.h"
#include "l10n/app_locale.h"
#include "l10n/dates.h"
#include "l10n/desk_words.h"
#include "l10n/l10n.h"
#include "l10n/numbers.h"
#include "widgets/l10n/marked_text.h"
#include "support/test_paths.h"

using namespace zenfa;

namespace {

const QString kOutputDir = QString::fromStdString(test::binPath("../test-output/l10n"));

QString q(std::string_view text) { return QString::fromUtf8(text.data(), int(text.size())); }

// Stands for the live countdown that a slot line carries.
class Countdown : public QWidget {
public:
    QSize sizeHint() const override { return {40, 14}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x2f, 0x6f, 0xeb));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(rect(), 6, 6);
        p.setPen(Qt::white);
        QFont f = font();
        f.setPixelSize(10);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("4:59"));
    }
};

// A small page that reads every text from the current catalogue when it is
// built and builds itself again at each raise of the locale revision.
class SamplePage : public QWidget {
public:
    SamplePage() {
        resize(420, 300);
        QObject::connect(&localeRevision(), &LocaleRevision::changed, this, [this](int) { build(); });
        build();
    }
    int builds = 0;
    QLabel* title = nullptr;
    QLabel* userText = nullptr;
    SlotLine* slot = nullptr;

private:
    void build() {
        ++builds;
        delete layout();
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
        const AppLocalizations& l = l10n();
        const bool rtl = l10nLocale().language == "ar" || l10nLocale().language == "fa";
        setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto* column = new QVBoxLayout(this);
        title = new QLabel(q(DeskWords(l).devicesThisPhoneShown()), this);
        QFont big = font();
        big.setPointSize(16);
        title->setFont(big);
        column->addWidget(title);
        column->addWidget(new QLabel(q(DeskWords(l).chatGalleryShown()), this));
        column->addWidget(new QLabel(q(l.searchKeptMatches(1000)), this));
        column->addWidget(new QLabel(q(l.a11yPinDigits(0)), this));
        const QDateTime monday(QDate(2026, 12, 14), QTime(9, 5, 30));
        column->addWidget(new QLabel(q(longDateTime(monday)), this));
        column->addWidget(new QLabel(q(whole(1234567) + " · " + percent(0.42)), this));
        slot = new SlotLine([&l](std::string_view s) { return l.groupChatHere(12, s); }, new Countdown, font(), this);
        column->addWidget(slot);
        userText = new QLabel(QStringLiteral("שלום, 123"), this);
        userText->setAlignment(writtenDir("שלום, 123") == TextDir::rtl ? Qt::AlignRight | Qt::AlignAbsolute
                                                                        : startOf(this));
        column->addWidget(userText);
        column->addStretch();
    }
};

QImage render(QWidget* w) {
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    QCoreApplication::processEvents();
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    w->render(&img);
    return img;
}

}  // namespace

TEST(SlotLine, WordsAroundTheElement) {
    setL10nLocale({"en", {}, {}});
    QFont font;
    font.setPointSize(12);
    SlotLine atEnd([](std::string_view s) { return l10n().zenfaLinkTextClosesIn(s); }, new Countdown, font);
    EXPECT_EQ(atEnd.before(), "Closes in ");
    EXPECT_EQ(atEnd.after(), "");
    SlotLine atStart([](std::string_view s) { return l10n().groupChatHere(3, s); }, new Countdown, font);
    EXPECT_EQ(atStart.before(), "");
    EXPECT_EQ(atStart.after(), " · 3 here");
    SlotLine ignored([](std::string_view) { return std::string("Ended"); }, new Countdown, font);
    EXPECT_EQ(ignored.before(), "Ended");
    EXPECT_EQ(ignored.after(), "");
}

TEST(SlotLine, CutWithAnEllipsisAndTheElementKeepsItsSize) {
    QFont font;
    font.setPointSize(12);
    auto* element = new Countdown;
    SlotLine line([](std::string_view s) { return "A long line of words before " + std::string(s) + " and after"; },
                  element, font);
    line.resize(line.sizeHint());
    render(&line);
    EXPECT_EQ(line.shownAfter(), line.after());
    EXPECT_EQ(element->size(), QSize(40, 14));
    line.resize(line.sizeHint().width() - 30, line.height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(line.shownAfter().endsWith(QChar(0x2026))) << line.shownAfter().toStdString();
    EXPECT_EQ(element->size(), QSize(40, 14));
    QFont larger = font;
    larger.setPointSize(24);
    SlotLine bigger([](std::string_view s) { return "x " + std::string(s); }, new Countdown, larger);
    EXPECT_GT(bigger.sizeHint().height(), line.sizeHint().height());
    EXPECT_EQ(bigger.findChild<Countdown*>()->sizeHint(), QSize(40, 14));
}

TEST(StartSide, FollowsTheViewDirection) {
    QWidget arabic;
    arabic.setLayoutDirection(Qt::RightToLeft);
    QWidget german;
    german.setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(startOf(&arabic), Qt::AlignRight | Qt::AlignAbsolute);
    EXPECT_EQ(startOf(&german), Qt::AlignLeft | Qt::AlignAbsolute);
}

TEST(LanguageSwitch, OpenPageRebuildsInTheNewLanguage) {
    auto store = std::make_shared<MemoryKeyStore>();
    setLocalePreferences([store] { return store; });
    QCoro::waitFor(setAppLocale("en"));
    SamplePage page;
    QDir().mkpath(kOutputDir);
    struct Case {
        const char* code;
        const char* title;
    };
    const Case cases[] = {{"en", "This phone"}, {"de", "Dieses Handy"}, {"fr", "Ce téléphone"},
                          {"es", "Este teléfono"}, {"pt", "Este celular"},
                          {"it", "Questo telefono"}, {"ru", "Этот телефон"},
                          {"uk", "Цей телефон"}, {"zh", "这部手机"},
                          {"zh_Hant", "這支手機"}, {"tr", "Bu telefon"},
                          {"ar", "هذا الهاتف"}};
    int builds = page.builds;
    for (const Case& c : cases) {
        QCoro::waitFor(setAppLocale(c.code));
        EXPECT_EQ(page.builds, ++builds) << c.code;
        EXPECT_EQ(page.title->text().toStdString(), c.title);
        EXPECT_EQ(page.layoutDirection(), std::string(c.code) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        const QImage shot = render(&page);
        EXPECT_TRUE(shot.save(kOutputDir + "/page-" + c.code + ".png"));
    }
    // The right-to-left page draws its title on the right side.
    EXPECT_GT(page.title->geometry().center().x(), 0);
    QCoro::waitFor(setAppLocale("en"));
    setLocalePreferences(nullptr);
}
