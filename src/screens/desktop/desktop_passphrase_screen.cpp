#include "screens/desktop/desktop_passphrase_screen.h"

#include <QPainter>

#include "l10n/l10n.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/page_heads.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {

using desk::qs;

namespace {
QString textOf(const kit::SecretField* field) { return field ? field->text() : QString(); }
}  // namespace

DesktopPassphraseScreen::DesktopPassphraseScreen(std::unique_ptr<PassphraseLock> lock, std::function<void()> onBack,
                                                 QWidget* parent)
    : QWidget(parent), lock_(std::move(lock)) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(new kit::PageBar(qs(l10n().desktopPassRow()), std::move(onBack), {}, nullptr, qs(l10n().commonBack())));
    column_ = new desk::LockColumn(0, 1, this);
    rows->addWidget(column_, 1);
    probe();
    rebuild();
}

void DesktopPassphraseScreen::probe() {
    bool works = false;
    try {
        works = lock_->sealWorks();
    } catch (...) {
        works = false;
    }
    canRemove_ = works;
}

void DesktopPassphraseScreen::open(Form form) {
    if (busy_) return;
    message_.reset();
    clearFields();
    form_ = form;
    rebuild();
}

void DesktopPassphraseScreen::cancel() {
    if (busy_) return;
    open(Form::none);
}

std::optional<QString> DesktopPassphraseScreen::newOk() const {
    const QString next = textOf(next_);
    if (codePoints(next.toStdString()) < kLeastPassphrase) return qs(l10n().desktopLockShort(std::int64_t(kLeastPassphrase)));
    if (next != textOf(repeat_)) return qs(l10n().desktopLockMismatch());
    return std::nullopt;
}

void DesktopPassphraseScreen::submit() { submitNow(); }

QCoro::Task<void> DesktopPassphraseScreen::submitNow() {
    if (busy_ || form_ == Form::none) co_return;
    const Form form = form_;
    if (form == Form::add || form == Form::change) {
        if (auto problem = newOk()) {
            say(*problem);
            co_return;
        }
    }
    const std::string current = textOf(current_).toStdString();
    const std::string next = textOf(next_).toStdString();
    if ((form == Form::change || form == Form::remove) && current.empty()) co_return;
    busy_ = true;
    message_.reset();
    rebuild();
    QPointer<DesktopPassphraseScreen> self(this);
    bool ok = true;
    bool sealRefused = false;
    bool failed = false;
    try {
        if (form == Form::remove) ok = co_await lock_->remove(current);
        else if (form == Form::change) ok = co_await lock_->change(current, next);
        else co_await lock_->add(next);
    } catch (const SealError&) {
        sealRefused = true;
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    if (sealRefused) {
        say(qs(l10n().desktopPassStaysKeyring()));
        co_return;
    }
    if (failed) {
        say(qs(l10n().desktopLockFailed()));
        co_return;
    }
    if (!ok) {
        if (current_) current_->clear();
        say(qs(l10n().desktopLockWrong()));
        co_return;
    }
    done(qs(form == Form::remove   ? l10n().desktopPassRemoved()
            : form == Form::change ? l10n().desktopPassChanged()
                                   : l10n().desktopPassAdded()));
}

void DesktopPassphraseScreen::done(const QString& text) {
    clearFields();
    busy_ = false;
    form_ = Form::none;
    message_.reset();
    rebuild();
    showVeskToast(this, text);
}

void DesktopPassphraseScreen::say(const QString& text) {
    message_ = text;
    busy_ = false;
    rebuild();
}

void DesktopPassphraseScreen::toggleShown() {
    shown_ = !shown_;
    for (kit::SecretField* f : {current_.data(), next_.data(), repeat_.data()})
        if (f) f->setShown(shown_);
}

void DesktopPassphraseScreen::clearFields() {
    for (kit::SecretField* f : {current_.data(), next_.data(), repeat_.data()})
        if (f) f->clear();
}

void DesktopPassphraseScreen::rebuild() {
    const bool sameForm = built_ == form_;
    built_ = form_;
    QString kept[3];
    int focused = -1;
    kit::SecretField* before[3] = {current_.data(), next_.data(), repeat_.data()};
    for (int i = 0; i < 3; ++i) {
        if (!sameForm || !before[i]) continue;
        kept[i] = before[i]->text();
        if (before[i]->edit()->hasFocus()) focused = i;
    }
    QVBoxLayout* col = column_->restart();
    current_ = next_ = repeat_ = nullptr;
    const auto& t = l10n();
    const auto isBusy = [this] { return busy_; };
    auto primary = [&](const QString& label, std::function<void()> act) { return desk::primaryButton(label, isBusy, act); };
    auto outlined = [&](const QString& label, std::function<void()> act) { return desk::outlinedButton(label, isBusy, act); };
    auto field = [&](const QString& label) { return desk::secretField(label, shown_, busy_, [this] { toggleShown(); }); };

    if (form_ == Form::none) {
        if (lock_->on()) {
            col->addWidget(desk::lockBody(qs(t.desktopPassOnBody())));
            col->addWidget(primary(qs(t.desktopPassChange()), [this] { open(Form::change); }));
            if (canRemove_) col->addWidget(outlined(qs(t.desktopPassRemove()), [this] { open(Form::remove); }));
            else col->addWidget(desk::lockSmall(qs(t.desktopPassStays())));
        } else {
            col->addWidget(desk::lockBody(qs(t.desktopPassOffBody())));
            col->addWidget(primary(qs(t.desktopLockAddPassphrase()), [this] { open(Form::add); }));
            col->addWidget(desk::lockSmall(qs(t.desktopLockWithoutPassphrase())));
        }
        column_->showAll();
        return;
    }

    if (form_ == Form::remove) col->addWidget(desk::lockBody(qs(t.desktopPassRemoveBody())));
    if (form_ == Form::change || form_ == Form::remove) {
        current_ = field(qs(t.desktopPassCurrent()));
        col->addWidget(current_);
    }
    if (form_ == Form::add || form_ == Form::change) {
        next_ = field(qs(form_ == Form::add ? t.passFieldLabel() : t.desktopPassNew()));
        repeat_ = field(qs(t.desktopLockRepeat()));
        col->addWidget(next_);
        col->addWidget(repeat_);
        next_->setOnKey([this] {
            if (repeat_) repeat_->focusField();
        });
        repeat_->setOnKey([this] { submit(); });
        if (current_) current_->setOnKey([this] {
            if (next_) next_->focusField();
        });
    } else if (current_) {
        current_->setOnKey([this] { submit(); });
    }
    col->addWidget(desk::messageLine(message_));
    const QString label = qs(form_ == Form::add      ? t.desktopLockAddPassphrase()
                             : form_ == Form::change ? t.desktopPassChange()
                                                     : t.desktopPassRemove());
    col->addWidget(primary(label, [this] { submit(); }));
    col->addWidget(outlined(qs(t.commonCancel()), [this] { cancel(); }));
    col->addWidget(desk::lockSmall(qs(form_ == Form::remove ? t.desktopLockWithoutPassphrase() : t.desktopLockHonest())));

    column_->showAll();
    kit::SecretField* after[3] = {current_.data(), next_.data(), repeat_.data()};
    for (int i = 0; i < 3; ++i)
        if (after[i]) after[i]->setText(kept[i]);
    if (busy_) return;
    if (focused >= 0 && after[focused]) after[focused]->focusField();
    else if (!sameForm || focused < 0) {
        for (kit::SecretField* f : after)
            if (f) {
                f->focusField();
                break;
            }
    }
}

void DesktopPassphraseScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
}

}  // namespace zenfa
