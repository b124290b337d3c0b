#include "widgets/kit/secret_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

namespace {

constexpr int kBoxHeight = 48;
constexpr double kRadius = 12;

class EyeButton final : public PressScale {
public:
    explicit EyeButton(const SecretField* field, QWidget* parent) : PressScale(parent), field_(field) {
        setFixedSize(40, 40);
        setCircular(true);
    }

protected:
    void paintContent(QPainter& p) override {
        const QRectF box(10, 10, 20, 20);
        paintStrokeIcon(p, box, field_->shown() ? eyeOpenIcon() : eyeShutIcon(),
                        isEnabled() ? VeskColors::text2() : VeskColors::text3(), 1.6);
    }

private:
    const SecretField* field_;
};

}  // namespace

const QStringList& eyeOpenIcon() {
    static const QStringList icon{"M2 12C4 8 7.5 5 12 5C16.5 5 20 8 22 12C20 16 16.5 19 12 19C7.5 19 4 16 2 12Z",
                                  "M12 9A3 3 0 1 0 12 15A3 3 0 1 0 12 9Z"};
    return icon;
}

const QStringList& eyeShutIcon() {
    static const QStringList icon = [] {
        QStringList shut = eyeOpenIcon();
        shut << "M4 4L20 20";
        return shut;
    }();
    return icon;
}

SecretField::SecretField(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    label_ = new KitText(label, VeskType::sans({.size = 12, .weight = 500}).font(), ColourRole(VeskColors::text2), 2);
    column->addWidget(label_);

    auto* box = new QWidget(this);
    box->setFixedHeight(kBoxHeight);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 0, 4, 0);
    row->setSpacing(0);
    edit_ = new QLineEdit(box);
    edit_->setFrame(false);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setAccessibleName(label);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit_->setFont(VeskType::sans({.size = 15}).font());
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1);
    eye_ = new EyeButton(this, box);
    eye_->setLabel(label);
    eye_->setTap([this] {
        if (toggle_) toggle_();
    });
    row->addWidget(eye_);
    column->addWidget(box);
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        if (key_) key_();
    });
    restyle();
}

void SecretField::clear() {
    edit_->setText(QString(edit_->text().size(), QChar(' ')));
    edit_->clear();
}

void SecretField::setShown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    edit_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    eye_->update();
}

void SecretField::restyle() {
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, VeskColors::text());
    pal.setColor(QPalette::Disabled, QPalette::Text, VeskColors::text3());
    pal.setColor(QPalette::Highlight, VeskColors::amberSoft());
    pal.setColor(QPalette::HighlightedText, VeskColors::text());
    edit_->setPalette(pal);
    update();
}

void SecretField::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::EnabledChange) restyle();
    QWidget::changeEvent(e);
}

bool SecretField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
}

void SecretField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QWidget* box = edit_->parentWidget();
    const QRectF r = QRectF(box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(VeskColors::surface2());
    p.setPen(QPen(edit_->hasFocus() ? VeskColors::amber() : VeskColors::line2(), edit_->hasFocus() ? 1.5 : 1));
    if (!isEnabled()) p.setOpacity(0.6);
    p.drawRoundedRect(r, kRadius, kRadius);
}

}  // namespace zenfa::kit
