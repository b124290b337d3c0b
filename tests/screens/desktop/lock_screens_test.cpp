// The computer's lock screen and passphrase page: every road through them,
// typed as a user types, and pictures of their views in both palettes.
//
// To record missing reference pictures after a deliberate change, run
//     ZENFA_RECORD_REFERENCES=1 build/test/bin/test_screens_desktop
// and look at the new pictures in tests/screens/desktop/reference before committing them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "desktop/vault/vault_fixture.h"
#include "l10n/l10n.h"
#include "screens/desktop/desktop_lock_screen.h"
#include "screens/desktop/desktop_passphrase_screen.h"
#include "screens/desktop/desktop_stop_page.h"
#include "support/event_loop.h"
#include "widgets/kit/controls.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa::test {
namespace {

const QString kReferences = QString::fromStdString(sourcePath("tests/screens/desktop/reference"));

QString qs(std::string_view t) { return QString::fromUtf8(t.data(), qsizetype(t.size())); }

// Types the text as key events, one per code point (beyond ASCII too).
void typeKeys(QWidget* target, const QString& text) {
    for (const uint cp : text.toUcs4()) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, one);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

// Types into a field as keys, then presses Return.
void typeAndReturn(kit::SecretField* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    typeKeys(field->edit(), text);
    QTest::keyClick(field->edit(), Qt::Key_Return);
}

template <typename W>
kit::VeskPrimaryButton* primaryOf(W* screen) {
    for (auto* b : screen->template findChildren<kit::VeskPrimaryButton*>("primary"))
        if (b->isVisible()) return b;
    return nullptr;
}

template <typename W>
QList<kit::VeskGhostButton*> outlinedOf(W* screen) {
    QList<kit::VeskGhostButton*> shown;
    for (auto* b : screen->template findChildren<kit::VeskGhostButton*>("outlined"))
        if (b->isVisible()) shown << b;
    return shown;
}

QStringList textsOf(QWidget* screen) {
    QStringList texts;
    for (auto* w : screen->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<kit::KitText*>(w); t && t->isVisible()) texts << t->text();
    return texts;
}

QImage picture(QWidget* w) {
    QCoreApplication::processEvents();
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w->render(&img);
    return img;
}

class LockScreens : public VaultTest {
protected:
    static void SetUpTestSuite() {
        setUpVeskFonts();
        motion::setMotionStill(true);
    }
    static void TearDownTestSuite() { motion::setMotionStill(false); }
    void TearDown() override {
        screen_.reset();
        VeskColors::setLight(false);
    }
    DesktopLockScreen* show(SystemSeal* seal) {
        vault_ = makeVault();
        screen_ = std::make_unique<DesktopLockScreen>(*vault_, [this] { ++opened_; }, seal);
        screen_->resize(480, 720);
        screen_->setAttribute(Qt::WA_DontShowOnScreen);
        screen_->show();
        screen_->activateWindow();
        QApplication::setActiveWindow(screen_.get());
        return screen_.get();
    }
    bool settle(const std::function<bool()>& done) { return spinUntil(done, std::chrono::seconds(10)); }

    MemorySeal seal_;
    std::unique_ptr<DesktopVault> vault_;
    std::unique_ptr<DesktopLockScreen> screen_;
    int opened_ = 0;
};

using View = DesktopLockScreen::View;

TEST_F(LockScreens, FirstRunKeepsTheVaultWithTheAccount) {
    auto* s = show(&seal_);
    ASSERT_TRUE(settle([&] { return s->view() == View::choose; }));
    EXPECT_TRUE(textsOf(s).contains(qs(l10n().desktopLockNewTitle())));
    primaryOf(s)->activate();
    primaryOf(s)->activate();  // a second tap while busy does nothing
    ASSERT_TRUE(settle([&] { return opened_ > 0; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(opened_, 1);
    EXPECT_TRUE(vault_->isOpen());
    EXPECT_FALSE(vault_->hasPassphrase());
    EXPECT_EQ(seal_.kept.size(), 1u);
}

TEST_F(LockScreens, FirstRunWithAPassphraseTypedByKeys) {
    auto* s = show(&seal_);
    ASSERT_TRUE(settle([&] { return s->view() == View::choose; }));
    outlinedOf(s).front()->activate();  // Add a passphrase
    ASSERT_EQ(s->view(), View::newPass);
    EXPECT_TRUE(s->backShown());
    EXPECT_TRUE(s->passField()->edit()->hasFocus());

    // Eleven code points are too few, however many bytes they take.
    const QString eleven = QString::fromUtf8("ééééééééééé");
    typeKeys(s->passField()->edit(), eleven);
    QTest::keyClick(s->passField()->edit(), Qt::Key_Return);  // moves on to the repeat field
    EXPECT_TRUE(s->repeatField()->edit()->hasFocus());
    typeAndReturn(s->repeatField(), eleven);
    ASSERT_TRUE(s->message());
    EXPECT_EQ(*s->message(), qs(l10n().desktopLockShort(12)));

    // Twelve emoji pass the length; a different repeat is refused next.
    s->passField()->clear();
    s->repeatField()->clear();
    const QString twelve = QString::fromUtf8("🔒🔒🔒🔒🔒🔒🔒🔒🔒🔒🔒🔒");
    s->passField()->setText(twelve);
    typeAndReturn(s->repeatField(), QString::fromUtf8("🔒🔒🔒🔒🔒🔒🔒🔒🔒🔒🔒🔑"));
    EXPECT_EQ(*s->message(), qs(l10n().desktopLockMismatch()));

    s->repeatField()->clear();
    typeAndReturn(s->repeatField(), twelve);
    ASSERT_TRUE(settle([&] { return opened_ == 1; }));
    EXPECT_TRUE(vault_->hasPassphrase());
    EXPECT_TRUE(seal_.kept.empty());
}

TEST_F(LockScreens, BackReturnsToTheChoiceAndClearsTheFields) {
    auto* s = show(&seal_);
    ASSERT_TRUE(settle([&] { return s->view() == View::choose; }));
    s->toNewPass();
    typeKeys(s->passField()->edit(), "typed so far");
    s->back();
    EXPECT_EQ(s->view(), View::choose);
    s->toNewPass();
    EXPECT_TRUE(s->passField()->text().isEmpty());
}

TEST_F(LockScreens, WithoutASealTheFirstRunAsksForAPassphraseWithoutBack) {
    auto* s = show(nullptr);
    ASSERT_TRUE(settle([&] { return s->view() == View::newPass; }));
    EXPECT_FALSE(s->backShown());
    EXPECT_TRUE(outlinedOf(s).isEmpty());
}

TEST_F(LockScreens, ARefusingKeyringTurnsToAPassphraseWithoutBack) {
    seal_.refuse = true;
    auto* s = show(&seal_);
    ASSERT_TRUE(settle([&] { return s->view() == View::choose; }));
    s->keepWithAccount();
    ASSERT_TRUE(settle([&] { return s->view() == View::newPass && !s->busy(); }));
    EXPECT_FALSE(s->backShown());
    EXPECT_EQ(*s->message(), qs(l10n().desktopLockKeyringRefused()));
    EXPECT_EQ(opened_, 0);
    EXPECT_FALSE(vault_->exists());
}

TEST_F(LockScreens, OpensWithThePassphraseAfterAWrongOne) {
    created();
    auto* s = show(&seal_);
    ASSERT_TRUE(settle([&] { return s->view() == View::pass; }));
    QTest::keyClick(s->passField()->edit(), Qt::Key_Return);  // empty: nothing happens
    EXPECT_FALSE(s->busy());
    EXPECT_FALSE(s->message());

    typeAndReturn(s->passField(), "not the passphrase");
    ASSERT_TRUE(settle([&] { return s->message().has_value(); }));
    EXPECT_EQ(*s->message(), qs(l10n().desktopLockWrong()));
    EXPECT_TRUE(s->passField()->text().isEmpty());
    EXPECT_TRUE(s->passField()->edit()->hasFocus());
    EXPECT_EQ(opened_, 0);

    typeAndReturn(s->passField(), QString::fromStdString(kPass));
    ASSERT_TRUE(settle([&] { return opened_ == 1; }));
    EXPECT_TRUE(vault_->isOpen());
}

TEST_F(LockScreens, ASealedVaultOpensWithoutInputOrSaysWhyNot) {
    {
        auto first = makeVault();
        run(first->createSealed(seal_));
    }
    auto* s = show(&seal_);
    ASSERT_TRUE(settle([&] { return opened_ == 1; }));
    EXPECT_EQ(s->view(), View::sealed);

    // The keyring lost the secret: the screen says so and offers Try again.
    screen_.reset();
    opened_ = 0;
    seal_.kept.clear();
    s = show(&seal_);
    ASSERT_TRUE(settle([&] { return s->message().has_value(); }));
    EXPECT_EQ(*s->message(), qs(l10n().desktopKeyMissing()));
    ASSERT_NE(primaryOf(s), nullptr);
    seal_.unreachable = true;
    primaryOf(s)->activate();
    ASSERT_TRUE(settle([&] { return s->message() && *s->message() == qs(l10n().desktopKeyUnreachable()); }));
    EXPECT_EQ(opened_, 0);
}

TEST_F(LockScreens, TheSpinnerWaitsItsDelay) {
    {
        auto first = makeVault();
        run(first->createSealed(seal_));
    }
    seal_.unreachable = true;
    auto* s = show(&seal_);
    EXPECT_FALSE(s->spinnerDue());
    ASSERT_TRUE(settle([&] { return s->spinnerDue(); }));
}

TEST_F(LockScreens, PicturesOfTheViews) {
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        const QString look = light ? "light" : "dark";
        screen_.reset();
        auto* s = show(&seal_);
        ASSERT_TRUE(settle([&] { return s->view() == View::choose; }));
        expectLooksLikeReference(picture(s), kReferences, "lock-choose-" + look);
        s->toNewPass();
        s->passField()->setText("short");
        s->repeatField()->setText("short");
        s->go();
        s->passField()->edit()->clearFocus();
        s->repeatField()->edit()->clearFocus();
        expectLooksLikeReference(picture(s), kReferences, "lock-new-short-" + look);
    }
}

TEST(StopPage, NamesTheReason) {
    struct Case {
        DesktopStop stop;
        std::string_view text;
    };
    const Case cases[] = {{DesktopStop::alreadyOpen, l10n().desktopAlreadyOpen()},
                          {DesktopStop::notYours, l10n().desktopFolderNotYours()},
                          {DesktopStop::notPrivate, l10n().desktopFolderNotPrivate()},
                          {DesktopStop::failed, l10n().desktopLockFailed()}};
    for (const Case& c : cases) {
        DesktopStopPage page(c.stop);
        EXPECT_EQ(textsOf(&page).value(0, desktopStopText(c.stop)), qs(c.text));
        EXPECT_TRUE(page.findChildren<kit::PressScale*>().isEmpty());  // no control
    }
}

// A passphrase lock in memory whose answers the tests set.
class FakeLock : public PassphraseLock {
public:
    struct State {
        bool on = true, sealWorks = true;
        std::string passphrase = "the current passphrase";
        bool sealRefuses = false, breaks = false;
        std::vector<std::string> calls;
    };
    explicit FakeLock(std::shared_ptr<State> state) : s_(std::move(state)) {}
    bool on() const override { return s_->on; }
    bool sealWorks() const override { return s_->sealWorks; }
    QCoro::Task<void> add(std::string passphrase) override {
        s_->calls.push_back("add " + passphrase);
        if (s_->breaks) throw std::runtime_error("disk");
        s_->on = true;
        s_->passphrase = passphrase;
        co_return;
    }
    QCoro::Task<bool> change(std::string current, std::string next) override {
        s_->calls.push_back("change " + current + " " + next);
        if (current != s_->passphrase) co_return false;
        s_->passphrase = next;
        co_return true;
    }
    QCoro::Task<bool> remove(std::string current) override {
        s_->calls.push_back("remove " + current);
        if (s_->sealRefuses) throw SealError(SealFail::refused);
        if (current != s_->passphrase) co_return false;
        s_->on = false;
        co_return true;
    }

private:
    std::shared_ptr<State> s_;
};

class PassphrasePage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setUpVeskFonts();
        motion::setMotionStill(true);
    }
    static void TearDownTestSuite() { motion::setMotionStill(false); }
    void TearDown() override {
        page_.reset();
        veskClearToasts();
        VeskColors::setLight(false);
    }
    DesktopPassphraseScreen* show() {
        page_ = std::make_unique<DesktopPassphraseScreen>(std::make_unique<FakeLock>(state_), [] {});
        page_->resize(480, 720);
        page_->setAttribute(Qt::WA_DontShowOnScreen);
        page_->show();
        QApplication::setActiveWindow(page_.get());
        return page_.get();
    }
    std::shared_ptr<FakeLock::State> state_ = std::make_shared<FakeLock::State>();
    std::unique_ptr<DesktopPassphraseScreen> page_;
};

using Form = DesktopPassphraseScreen::Form;

TEST_F(PassphrasePage, ChangeChecksTheNewPassphraseThenTheCurrentOne) {
    auto* p = show();
    p->open(Form::change);
    EXPECT_TRUE(p->currentField()->edit()->hasFocus());
    // Empty current: the new passphrase is still checked first.
    p->newField()->setText("too short");
    typeAndReturn(p->repeatField(), "too short");
    EXPECT_EQ(*p->message(), qs(l10n().desktopLockShort(12)));

    const QString next = "a much longer passphrase";
    p->newField()->setText(next);
    p->repeatField()->clear();
    typeAndReturn(p->repeatField(), next);
    EXPECT_TRUE(state_->calls.empty());  // no current passphrase: nothing is asked

    typeAndReturn(p->currentField(), "wrong one");  // Return moves on to the new field
    EXPECT_TRUE(p->newField()->edit()->hasFocus());
    p->submit();
    ASSERT_TRUE(spinUntil([&] { return p->message().has_value() && !p->busy(); }));
    EXPECT_EQ(*p->message(), qs(l10n().desktopLockWrong()));
    EXPECT_TRUE(p->currentField()->text().isEmpty());
    EXPECT_EQ(p->newField()->text(), next);
    EXPECT_EQ(p->repeatField()->text(), next);

    typeKeys(p->currentField()->edit(), "the current passphrase");
    p->submit();
    ASSERT_TRUE(spinUntil([&] { return p->form() == Form::none; }));
    EXPECT_EQ(state_->passphrase, next.toStdString());
    ASSERT_NE(currentToast(), nullptr);
    EXPECT_EQ(currentToast()->text(), qs(l10n().desktopPassChanged()));
}

TEST_F(PassphrasePage, RemovingTurnsTheStateOff) {
    auto* p = show();
    ASSERT_EQ(outlinedOf(p).size(), 1);
    outlinedOf(p).front()->activate();  // Remove the passphrase
    ASSERT_EQ(p->form(), Form::remove);
    typeAndReturn(p->currentField(), "the current passphrase");
    ASSERT_TRUE(spinUntil([&] { return p->form() == Form::none; }));
    EXPECT_FALSE(state_->on);
    EXPECT_TRUE(textsOf(p).contains(qs(l10n().desktopPassOffBody())));
    EXPECT_EQ(currentToast()->text(), qs(l10n().desktopPassRemoved()));
}

TEST_F(PassphrasePage, AKeyringThatWillNotTakeOverKeepsThePassphrase) {
    state_->sealRefuses = true;
    auto* p = show();
    p->open(Form::remove);
    typeAndReturn(p->currentField(), "the current passphrase");
    ASSERT_TRUE(spinUntil([&] { return p->message().has_value(); }));
    EXPECT_EQ(*p->message(), qs(l10n().desktopPassStaysKeyring()));
    EXPECT_EQ(p->form(), Form::remove);
    EXPECT_TRUE(state_->on);
}

TEST_F(PassphrasePage, WithoutAWorkingKeyringThePassphraseStays) {
    state_->sealWorks = false;
    auto* p = show();
    EXPECT_TRUE(outlinedOf(p).isEmpty());
    EXPECT_TRUE(textsOf(p).contains(qs(l10n().desktopPassStays())));
}

TEST_F(PassphrasePage, AddFailureAndCancel) {
    state_->on = false;
    state_->breaks = true;
    auto* p = show();
    primaryOf(p)->activate();  // Add a passphrase
    ASSERT_EQ(p->form(), Form::add);
    p->newField()->setText("twelve chars");
    typeAndReturn(p->repeatField(), "twelve chars");
    ASSERT_TRUE(spinUntil([&] { return p->message().has_value(); }));
    EXPECT_EQ(*p->message(), qs(l10n().desktopLockFailed()));
    EXPECT_EQ(p->form(), Form::add);
    p->cancel();
    EXPECT_EQ(p->form(), Form::none);
    EXPECT_FALSE(p->message());
    p->open(Form::add);
    EXPECT_TRUE(p->newField()->text().isEmpty());
}

TEST_F(PassphrasePage, PicturesOfTheStateAndTheChangeForm) {
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        const QString look = light ? "light" : "dark";
        auto* p = show();
        expectLooksLikeReference(picture(p), kReferences, "passphrase-on-" + look);
        p->open(Form::change);
        p->newField()->setText("short");
        p->repeatField()->setText("short");
        p->submit();
        p->currentField()->edit()->clearFocus();
        expectLooksLikeReference(picture(p), kReferences, "passphrase-change-short-" + look);
    }
}

}  // namespace
}  // namespace zenfa::test
