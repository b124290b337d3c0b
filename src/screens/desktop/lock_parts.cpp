#include "screens/desktop/lock_parts.h"

#include <QAccessible>
#include <QHBoxLayout>

#include "widgets/kit/controls.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::desk {

namespace {
constexpr int kColumnWidth = 420;
}

LockColumn::LockColumn(int above, int below, QWidget* parent) : QWidget(parent) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(24, 24, 24, 24);
    rows->addStretch(above);
    auto* middle = new QHBoxLayout;
    middle->addStretch(1);
    content_ = new QWidget(this);
    content_->setMaximumWidth(kColumnWidth);
    content_->setMinimumWidth(std::min(kColumnWidth, 280));
    inner_ = new QVBoxLayout(content_);
    inner_->setContentsMargins(0, 0, 0, 0);
    inner_->setSpacing(14);
    middle->addWidget(content_, 100);
    middle->addStretch(1);
    rows->addLayout(middle);
    rows->addStretch(below);
}

QVBoxLayout* LockColumn::restart() {
    while (QLayoutItem* item = inner_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    return inner_;
}

void LockColumn::showAll() {
    for (int i = 0; i < inner_->count(); ++i)
        if (QWidget* w = inner_->itemAt(i)->widget()) w->show();
}

kit::KitText* lockTitle(const QString& text) {
    auto* title = new kit::KitText(text, VeskType::serif(26).font(), ColourRole(VeskColors::text), 3, 0, Qt::AlignLeft);
    title->setAccessibleName(text);
    title->setProperty("heading", true);
    return title;
}

kit::KitText* lockBody(const QString& text) {
    const VeskTextStyle style = VeskType::sans({.size = 14});
    return new kit::KitText(text, style.font(), ColourRole(VeskColors::text2), 12, 1.5);
}

kit::KitText* lockSmall(const QString& text) {
    const VeskTextStyle style = VeskType::sans({.size = 12});
    return new kit::KitText(text, style.font(), ColourRole(VeskColors::text3), 8, 1.5);
}

QWidget* primaryButton(const QString& label, std::function<bool()> busy, std::function<void()> act) {
    auto* b = new kit::VeskPrimaryButton(label, [busy, act] {
        if (!busy()) act();
    });
    b->setObjectName("primary");
    return b;
}

QWidget* outlinedButton(const QString& label, std::function<bool()> busy, std::function<void()> act) {
    auto* b = new kit::VeskGhostButton(label, [busy, act] {
        if (!busy()) act();
    });
    b->setObjectName("outlined");
    return b;
}

kit::SecretField* secretField(const QString& label, bool shown, bool busy, std::function<void()> toggle) {
    auto* f = new kit::SecretField(label);
    f->setShown(shown);
    f->setEnabled(!busy);
    f->setOnToggle(std::move(toggle));
    return f;
}

QWidget* messageLine(const std::optional<QString>& message) {
    if (!message || message->isEmpty()) {
        auto* empty = new QWidget;
        empty->setFixedHeight(14);
        return empty;
    }
    auto* line = new kit::KitText(*message, VeskType::sans({.size = 13}).font(), ColourRole(VeskColors::roseText), 6, 0,
                                  Qt::AlignHCenter);
    line->setObjectName("message");
    line->setAccessibleName(*message);
    line->setAccessibleDescription(QStringLiteral("live"));
    return line;
}

}  // namespace zenfa::desk
