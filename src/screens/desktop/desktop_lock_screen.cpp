#include "screens/desktop/desktop_lock_screen.h"

#include <QPainter>

#include "core/runtime/trace.h"
#include "l10n/l10n.h"
#include "widgets/kit/progress_ring.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {

using desk::qs;

namespace {
QString passText(const kit::SecretField* field) { return field ? field->text() : QString(); }
}  // namespace

DesktopLockScreen::DesktopLockScreen(DesktopVault& vault, std::function<void()> onOpen, SystemSeal* seal,
                                     QWidget* parent)
    : QWidget(parent), vault_(vault), onOpen_(std::move(onOpen)), seal_(seal) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    column_ = new desk::LockColumn(1, 2, this);
    rows->addWidget(column_);
    spinnerTimer_.setSingleShot(true);
    spinnerTimer_.setInterval(kSpinnerDelayMs);
    connect(&spinnerTimer_, &QTimer::timeout, this, [this] {
        spinnerDue_ = true;
        rebuild();
    });
    rebuild();
    begin();
}

QCoro::Task<void> DesktopLockScreen::begin() {
    QPointer<DesktopLockScreen> self(this);
    std::optional<VaultLockKind> kind;
    try {
        kind = co_await vault_.lockKind();
    } catch (...) {
        kind.reset();
    }
    if (!self) co_return;
    spinnerTimer_.start();
    if (!kind) {
        setView(View::waiting);
        ask();
    } else if (*kind == VaultLockKind::passphrase) {
        setView(View::pass);
    } else if (*kind == VaultLockKind::system) {
        busy_ = true;
        setView(View::sealed);
        QTimer::singleShot(0, this, [this] { openSealedNow(); });
    } else {
        final_ = true;
        message_ = qs(l10n().desktopLockOtherVersion());
        setView(View::sealed);
    }
}

void DesktopLockScreen::ask() {
    bool works = false;
    try {
        works = seal_ && seal_->works();
    } catch (...) {
        works = false;
    }
    backShown_ = false;
    setView(works ? View::choose : View::newPass);
}

void DesktopLockScreen::go() { goNow(); }

QCoro::Task<void> DesktopLockScreen::goNow() {
    if (busy_) co_return;
    const bool creating = view_ == View::newPass;
    if (view_ != View::newPass && view_ != View::pass) co_return;
    const QString passphrase = passText(pass_);
    if (creating) {
        const std::string utf8 = passphrase.toStdString();
        if (codePoints(utf8) < kLeastPassphrase) {
            say(qs(l10n().desktopLockShort(std::int64_t(kLeastPassphrase))));
            co_return;
        }
        if (passphrase != passText(repeat_)) {
            say(qs(l10n().desktopLockMismatch()));
            co_return;
        }
    } else if (passphrase.isEmpty()) {
        co_return;
    }
    busy_ = true;
    message_.reset();
    rebuild();
    trace(creating ? "lock create" : "lock open");
    QPointer<DesktopLockScreen> self(this);
    std::exception_ptr error;
    bool opened = false;
    try {
        if (creating) {
            co_await vault_.create(passphrase.toStdString());
            opened = true;
        } else {
            opened = co_await vault_.open(passphrase.toStdString(), seal_);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
        failed("lock", error);
        co_return;
    }
    if (!opened) {
        trace("lock refused");
        if (pass_) pass_->clear();
        say(qs(vault_.sawOtherVersion() ? l10n().desktopLockOtherVersion() : l10n().desktopLockWrong()));
        if (pass_) pass_->focusField();
        co_return;
    }
    trace("lock opened");
    clearFields();
    if (onOpen_) onOpen_();
}

void DesktopLockScreen::keepWithAccount() { keepNow(); }

QCoro::Task<void> DesktopLockScreen::keepNow() {
    if (busy_ || !seal_) co_return;
    busy_ = true;
    message_.reset();
    rebuild();
    trace("lock keep with account");
    QPointer<DesktopLockScreen> self(this);
    std::exception_ptr error;
    std::optional<SealFail> refused;
    try {
        co_await vault_.createSealed(*seal_);
    } catch (const SealError& e) {
        refused = e.fail();
    } catch (...) {
        error = std::current_exception();
    }
    if (refused) {
        trace(std::string("lock seal refused: ") + SealError::reason(*refused));
        if (!self) co_return;
        backShown_ = false;
        view_ = View::newPass;
        say(qs(l10n().desktopLockKeyringRefused()));
        co_return;
    }
    if (!self) co_return;
    if (error) {
        failed("lock keep", error);
        co_return;
    }
    trace("lock kept");
    if (onOpen_) onOpen_();
}

void DesktopLockScreen::openSealed() {
    if (busy_ && view_ != View::sealed) return;
    openSealedNow();
}

QCoro::Task<void> DesktopLockScreen::openSealedNow() {
    if (!seal_) {
        say(qs(l10n().desktopKeyMissing()));
        co_return;
    }
    busy_ = true;
    message_.reset();
    rebuild();
    QPointer<DesktopLockScreen> self(this);
    SealedOpen result = SealedOpen::missing;
    std::exception_ptr error;
    try {
        result = co_await vault_.openSealed(*seal_);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
        failed("lock sealed", error);
        co_return;
    }
    static const char* const kNames[] = {"opened", "missing", "unreachable", "otherVersion"};
    trace(std::string("lock sealed ") + kNames[int(result)]);
    switch (result) {
    case SealedOpen::opened:
        busy_ = false;
        if (onOpen_) onOpen_();
        break;
    case SealedOpen::missing:
        say(qs(l10n().desktopKeyMissing()));
        break;
    case SealedOpen::unreachable:
        say(qs(l10n().desktopKeyUnreachable()));
        break;
    case SealedOpen::otherVersion:
        final_ = true;
        say(qs(l10n().desktopLockOtherVersion()));
        break;
    }
}

void DesktopLockScreen::toNewPass() {
    if (busy_) return;
    backShown_ = true;
    message_.reset();
    setView(View::newPass);
}

void DesktopLockScreen::back() {
    if (busy_) return;
    message_.reset();
    clearFields();
    setView(View::choose);
}

void DesktopLockScreen::setView(View view) {
    view_ = view;
    rebuild();
}

void DesktopLockScreen::say(const QString& text) {
    message_ = text;
    busy_ = false;
    rebuild();
}

void DesktopLockScreen::failed(const char* area, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        traceFailure(area, "the lock did not open", e);
    } catch (...) {
        trace(std::string(area) + ": the lock did not open");
    }
    say(qs(l10n().desktopLockFailed()));
}

void DesktopLockScreen::toggleShown() {
    shown_ = !shown_;
    for (kit::SecretField* f : {pass_.data(), repeat_.data()})
        if (f) f->setShown(shown_);
}

void DesktopLockScreen::clearFields() {
    for (kit::SecretField* f : {pass_.data(), repeat_.data()})
        if (f) f->clear();
}

void DesktopLockScreen::rebuild() {
    // The typed texts and the focus survive a rebuild of the same view.
    const bool sameView = built_ == view_;
    built_ = view_;
    const QString passKept = sameView ? passText(pass_) : QString();
    const QString repeatKept = sameView ? passText(repeat_) : QString();
    const bool repeatFocus = sameView && repeat_ && repeat_->edit()->hasFocus();
    QVBoxLayout* col = column_->restart();
    pass_ = nullptr;
    repeat_ = nullptr;
    const auto& t = l10n();
    auto waitingRow = [&] {
        auto* row = new QWidget;
        row->setFixedHeight(22);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addStretch(1);
        if (spinnerDue_ && (busy_ || view_ == View::waiting)) line->addWidget(new kit::ProgressRing(22, 2));
        line->addStretch(1);
        return row;
    };
    auto field = [&](const QString& label) { return desk::secretField(label, shown_, busy_, [this] { toggleShown(); }); };
    const auto isBusy = [this] { return busy_; };
    auto primary = [&](const QString& label, std::function<void()> act) { return desk::primaryButton(label, isBusy, act); };
    auto outlined = [&](const QString& label, std::function<void()> act) { return desk::outlinedButton(label, isBusy, act); };

    switch (view_) {
    case View::waiting:
        col->addWidget(waitingRow());
        break;
    case View::choose:
        col->addWidget(desk::lockTitle(qs(t.desktopLockNewTitle())));
        col->addWidget(desk::lockBody(qs(t.desktopLockAccountBody())));
        col->addWidget(desk::messageLine(message_));
        col->addWidget(primary(qs(t.commonContinue()), [this] { keepWithAccount(); }));
        col->addWidget(outlined(qs(t.desktopLockAddPassphrase()), [this] { toNewPass(); }));
        col->addWidget(desk::lockSmall(qs(t.desktopLockWithoutPassphrase())));
        break;
    case View::newPass:
        col->addWidget(desk::lockTitle(qs(t.desktopLockNewTitle())));
        col->addWidget(desk::lockBody(qs(t.desktopLockNewBody())));
        pass_ = field(qs(t.passFieldLabel()));
        repeat_ = field(qs(t.desktopLockRepeat()));
        pass_->setOnKey([this] {
            if (repeat_) repeat_->focusField();
        });
        repeat_->setOnKey([this] { go(); });
        col->addWidget(pass_);
        col->addWidget(repeat_);
        col->addWidget(desk::messageLine(message_));
        col->addWidget(primary(qs(t.desktopLockSet()), [this] { go(); }));
        if (backShown_) col->addWidget(outlined(qs(t.commonBack()), [this] { back(); }));
        col->addWidget(desk::lockSmall(qs(t.desktopLockHonest())));
        break;
    case View::pass:
        col->addWidget(desk::lockTitle(qs(t.desktopLockTitle())));
        col->addWidget(desk::lockBody(qs(t.desktopLockBody())));
        pass_ = field(qs(t.passFieldLabel()));
        pass_->setOnKey([this] { go(); });
        col->addWidget(pass_);
        col->addWidget(desk::messageLine(message_));
        col->addWidget(primary(qs(t.desktopLockOpen()), [this] { go(); }));
        col->addWidget(desk::lockSmall(qs(t.desktopLockForgot())));
        break;
    case View::sealed:
        if (!message_) {
            col->addWidget(waitingRow());
            break;
        }
        col->addWidget(desk::lockTitle(qs(t.desktopLockTitle())));
        {
            auto* body = desk::lockBody(*message_);
            body->setAccessibleName(*message_);
            body->setAccessibleDescription(QStringLiteral("live"));
            col->addWidget(body);
        }
        if (!final_) col->addWidget(primary(qs(t.commonTryAgain()), [this] { openSealed(); }));
        break;
    }

    column_->showAll();
    if (pass_) {
        pass_->setText(passKept);
        if (repeat_) repeat_->setText(repeatKept);
        if (repeatFocus && !busy_) repeat_->focusField();
        else if (!busy_) pass_->focusField();
    }
}

void DesktopLockScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
}

}  // namespace zenfa
