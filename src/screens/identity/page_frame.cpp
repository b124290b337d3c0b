#include "screens/identity/page_frame.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

IdentityPage::IdentityPage(std::function<void()> close, QWidget* parent) : QWidget(parent), close_(std::move(close)) {
    setFocusPolicy(Qt::StrongFocus);
}

void IdentityPage::leave() {
    if (close_) close_();
}

QVBoxLayout* IdentityPage::frame(const QString& title, QMargins insets, int maxWidth, QWidget* trailing) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QWidget(this);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(close_ ? 4 : 22, 6, trailing ? 10 : 16, 6);
    if (close_) {
        const QString back = QString::fromUtf8(l10n().commonBack().data(), qsizetype(l10n().commonBack().size()));
        back_ = new kit::IconTap(kit::icons::chevronBack(), 26, ColourRole(VeskColors::text), back, [this] { leave(); },
                                 head);
        row->addWidget(back_);
        row->addSpacing(6);
    }
    row->addWidget(new kit::KitText(title, kit::serifFont(18, 400, true), ColourRole(VeskColors::text), 2), 1);
    if (trailing) {
        trailing->setParent(head);
        row->addWidget(trailing);
    }
    column->addWidget(head);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    body_ = new QWidget;
    body_->setMaximumWidth(maxWidth);
    auto* list = new QVBoxLayout(body_);
    list->setContentsMargins(insets);
    list->setSpacing(0);
    scroll->setWidget(body_);
    // The page's own ground shows through.
    scroll->viewport()->setAutoFillBackground(false);
    body_->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    if (back_) back_->setFocus();
    return list;
}

void IdentityPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Left && (e->modifiers() & Qt::AltModifier))) {
        if (close_) {
            leave();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void IdentityPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::ink());
}

}  // namespace zenfa
