#include "widgets/kit/search_field.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

namespace {

const QStringList kLens{"M11 4a7 7 0 1 0 0 14a7 7 0 1 0 0-14z", "M16.5 16.5L21 21"};

class ClearCross : public PressScale {
public:
    explicit ClearCross(QWidget* parent) : PressScale(parent) { setScaleFactor(0.95); }
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintContent(QPainter& p) override {
        paintStrokeIcon(p, QRectF(9, 9, 14, 14), {"M7 7l10 10", "M17 7L7 17"}, VeskColors::text2(), 1.8);
    }
};

class Chip : public PressScale {
public:
    Chip(QString label, QWidget* parent) : PressScale(parent), label_(std::move(label)) {
        setScaleFactor(0.94);
        setLabel(label_);
        setRole(QAccessible::Button);
    }
    QSize sizeHint() const override {
        QFont f = VeskType::sans({.size = 12.5, .weight = 600}).font();
        return QSize(QFontMetrics(f).horizontalAdvance(label_) + 28, 32);
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(selected() ? VeskColors::amber() : VeskColors::line(), 1));
        p.setBrush(selected() ? VeskColors::amber() : VeskColors::surface2());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(VeskType::sans({.size = 12.5, .weight = selected() ? 600 : 400}).font());
        p.setPen(selected() ? VeskColors::onAmber() : VeskColors::text());
        p.drawText(rect(), Qt::AlignCenter, label_);
    }

private:
    QString label_;
};

}  // namespace

SearchField::SearchField(const QString& hint, const QString& clearLabel, QWidget* parent) : QWidget(parent) {
    edit_ = new QLineEdit(this);
    edit_->setObjectName("searchEdit");
    edit_->setFrame(false);
    edit_->setPlaceholderText(hint);
    edit_->setFont(VeskType::sans({.size = 14}).font());
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit_->installEventFilter(this);
    clear_ = new ClearCross(this);
    clear_->setObjectName("searchClear");
    clear_->setLabel(clearLabel);
    clear_->setTap([this] { edit_->clear(); });
    clear_->hide();
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) {
        clear_->setVisible(!t.isEmpty());
        if (changed_) changed_(t);
    });
}

QString SearchField::text() const { return edit_->text(); }

void SearchField::setText(const QString& text) { edit_->setText(text); }

void SearchField::resizeEvent(QResizeEvent*) {
    // The lens on the start side, the clear cross on the end side.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int editW = std::max(0, width() - 40 - 38);
    edit_->setGeometry(rtl ? 38 : 40, 0, editW, height());
    clear_->setGeometry(rtl ? 6 : width() - 38, (height() - 32) / 2, 32, 32);
}

void SearchField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) resizeEvent(nullptr);
    QWidget::changeEvent(event);
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    if (watched == edit_ && event->type() == QEvent::PaletteChange) update();
    return QWidget::eventFilter(watched, event);
}

void SearchField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = edit_->hasFocus();
    QColor border = focused ? VeskColors::amber() : VeskColors::line();
    if (focused) border.setAlphaF(0.7f);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, focused ? 1.0 : 0.6));
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(r, 14, 14);
    const double lensX = layoutDirection() == Qt::RightToLeft ? width() - 12.6 - 18 : 12.6;
    paintStrokeIcon(p, QRectF(lensX, (height() - 18) / 2.0, 18, 18), kLens,
                    focused ? VeskColors::amber() : VeskColors::text2(), 1.8);
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Text, VeskColors::text());
    pal.setColor(QPalette::PlaceholderText, VeskColors::text3());
    pal.setColor(QPalette::Base, Qt::transparent);
    if (pal != edit_->palette()) edit_->setPalette(pal);
}

BackChevron::BackChevron(const QString& label, Action tap, QWidget* parent) : PressScale(parent) {
    setLabel(label);
    setHoverTip(label);
    setTap(std::move(tap));
    setRole(QAccessible::Button);
}

void BackChevron::paintContent(QPainter& p) {
    p.save();
    if (layoutDirection() == Qt::RightToLeft) {
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    paintStrokeIcon(p, QRectF((width() - 22) / 2.0, (height() - 22) / 2.0, 22, 22), {"M15 5l-7 7l7 7"},
                    VeskColors::text(), 1.8);
    p.restore();
}

FilterChips::FilterChips(QStringList labels, int picked, std::function<void(int)> onPick, QWidget* parent)
    : QWidget(parent), picked_(picked) {
    for (int i = 0; i < labels.size(); ++i) {
        auto* chip = new Chip(labels[i], this);
        chip->setObjectName(QString("chip%1").arg(i));
        chip->setSelected(i == picked);
        chip->setTap([onPick, i] {
            if (onPick) onPick(i);
        });
        chips_.push_back(chip);
    }
}

void FilterChips::setPicked(int index) {
    picked_ = index;
    for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(int(i) == index);
}

QSize FilterChips::sizeHint() const {
    int w = 16;
    for (auto* c : chips_) w += c->sizeHint().width() + 8;
    return QSize(w, 48);
}

void FilterChips::resizeEvent(QResizeEvent*) {
    int x = 16;
    for (auto* c : chips_) {
        const QSize s = c->sizeHint();
        c->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
        x += s.width() + 8;
    }
}

}  // namespace zenfa::kit
