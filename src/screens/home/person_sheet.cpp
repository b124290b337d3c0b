#include "screens/home/person_sheet.h"
#include "screens/home/home_text.h"

#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/sheet.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/kit/text_guards.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

PeopleHooks& peopleHooks() {
    static PeopleHooks hooks;
    return hooks;
}

HandleSeal::HandleSeal(QString handle, double size, QWidget* parent)
    : QWidget(parent), letter_(handle.isEmpty() ? QString(QChar(0x00B7)) : handle.left(1).toUpper()), size_(size) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void HandleSeal::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size_, size_);
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, VeskColors::amber());
    g.setColorAt(1, VeskColors::amberDeep());
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(box);
    p.setFont(VeskType::serif(size_ * 0.44).font());
    p.setPen(VeskColors::onAmber());
    p.drawText(box, Qt::AlignCenter, letter_);
}

VerifiedTick::VerifiedTick(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void VerifiedTick::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VeskColors::green());
    p.drawEllipse(QRectF(0, 0, size_, size_));
    kit::paintStrokeIcon(p, QRectF(size_ * 0.18, size_ * 0.18, size_ * 0.64, size_ * 0.64), kit::icons::check(),
                         Qt::white, 3);
}

QString unbrokenFingerprint(const std::string& fp) {
    QString s = q(fp);
    s.replace(' ', QChar(0x00A0));
    return s;
}

namespace {

// The add button: amber while idle, soft amber while adding, shaking after a failure.
class AddButton : public kit::PressScale {
public:
    explicit AddButton(PersonSheet* sheet) : sheet_(sheet) {
        setObjectName("personAdd");
        setScaleFactor(0.95);
        setRingRadius(12);
        setFixedHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setTap([this] { sheet_->add(); });
        setLabel(q(l10n().commonAdd()));
    }
    void refresh() {
        setLabel(q(sheet_->adding() ? l10n().peopleAdding() : l10n().commonAdd()));
        update();
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(sheet_->shakeOffset(), 0);
        p.setPen(Qt::NoPen);
        p.setBrush(sheet_->adding() ? VeskColors::amberSoft() : VeskColors::amber());
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        p.setFont(VeskType::sans({.size = 15, .weight = 600}).font());
        p.setPen(sheet_->adding() ? VeskColors::amberText() : VeskColors::onAmber());
        p.drawText(rect(), Qt::AlignCenter, label());
    }

private:
    PersonSheet* sheet_;
};

kit::KitText* centred(const QString& text, QFont font, ColourRole colour, double lineHeight = 0) {
    auto* t = new kit::KitText(text, font, colour, 20, lineHeight, Qt::AlignHCenter);
    if (auto dir = kit::writtenDir(text)) t->setLayoutDirection(*dir);
    return t;
}

}  // namespace

PersonSheet::PersonSheet(PublicHandle handle, kit::VeskSheet* sheet, QWidget* parent)
    : QWidget(parent), h_(std::move(handle)), sheet_(sheet) {
    setObjectName("personSheet");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 0, 22, 18);
    column->setSpacing(0);
    column->addWidget(new kit::SheetHandle, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    column->addWidget(new HandleSeal(q(h_.handle), 68), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto* at = centred(q(zenfa::ltr("@" + h_.handle)), VeskType::serif(24).font(), VeskColors::text);
    at->setObjectName("personHandle");
    column->addWidget(at);
    if (h_.verified) {
        column->addSpacing(6);
        auto* row = new QWidget;
        row->setObjectName("personVerified");
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(6);
        rl->addStretch(1);
        rl->addWidget(new VerifiedTick(13));
        rl->addWidget(new kit::KitText(q(l10n().peopleVerified()), VeskType::mono(10.5, {.letter = 0.04}).font(),
                                       VeskColors::greenText, 1));
        rl->addStretch(1);
        column->addWidget(row);
    }
    if (!h_.name.empty()) {
        column->addSpacing(10);
        auto* name = centred(q(h_.name), VeskType::sans({.size = 15, .weight = 600}).font(), VeskColors::text);
        name->setObjectName("personName");
        column->addWidget(name);
    }
    if (!h_.bio.empty()) {
        column->addSpacing(8);
        auto* bio = centred(q(h_.bio), VeskType::sans({.size = 13.5}).font(), VeskColors::text2, 1.45);
        bio->setObjectName("personBio");
        column->addWidget(bio);
    }
    if (!h_.fp.empty()) {
        column->addSpacing(16);
        auto* box = new QWidget;
        box->setObjectName("personFingerprint");
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QString("#personFingerprint { background: %1; border-radius: 10px; }")
                               .arg(VeskColors::surface3().name(QColor::HexArgb)));
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(12, 8, 12, 8);
        auto* fp = new kit::KitText(q(l10n().peopleFingerprint(unbrokenFingerprint(h_.fp).toStdString())),
                                    VeskType::mono(11, {.letter = 0}).font(), VeskColors::text, 1, 0, Qt::AlignHCenter);
        fp->setObjectName("personFingerprintText");
        bl->addWidget(fp);
        column->addWidget(box);
        column->addSpacing(3);
        column->addWidget(centred(q(l10n().peopleFingerprintLine()), VeskType::sans({.size = 11.5}).font(), VeskColors::text2));
    }
    column->addSpacing(18);
    add_ = new AddButton(this);
    column->addWidget(add_);
    bar_ = new kit::VeskBar({.height = 3});
    auto* barBox = new QWidget;
    auto* bb = new QVBoxLayout(barBox);
    bb->setContentsMargins(40, 12, 40, 0);
    bb->addWidget(bar_);
    column->addWidget(barBox);
    failureText_ = new kit::KitText({}, VeskType::sans({.size = 13, .weight = 500}).font(), VeskColors::roseText, 4, 0,
                                    Qt::AlignHCenter);
    failureText_->setObjectName("personFailure");
    failureText_->setContentsMargins(0, 12, 0, 0);
    column->addWidget(failureText_);
    shake_.onChange([this] { add_->update(); });
    redraw();
}

PersonSheet::~PersonSheet() = default;

double PersonSheet::shakeOffset() const {
    const double v = shake_.value();
    return std::sin(v * 6 * M_PI) * 9 * (1 - v);
}

void PersonSheet::redraw() {
    static_cast<AddButton*>(add_)->refresh();
    bar_->parentWidget()->setVisible(adding_);
    failureText_->setText(failure_);
    failureText_->setVisible(!adding_ && !failure_.isEmpty());
    failureText_->setAccessibleName(failure_);
    updateGeometry();
    if (sheet_) sheet_->relayout();
}

void PersonSheet::add() {
    if (adding_) return;
    addNow();
}

QCoro::Task<> PersonSheet::addNow() {
    kit::haptic(kit::Haptic::lightImpact);
    adding_ = true;
    failure_.clear();
    redraw();
    std::weak_ptr<int> alive = alive_;
    LinkAnswer answer{.message = std::string(l10n().commonTryAgain()), .added = false};
    try {
        if (peopleHooks().addHandle) answer = co_await peopleHooks().addHandle("@" + h_.handle);
    } catch (const std::exception&) {
        answer.added = false;
    }
    if (alive.expired() || (sheet_ && sheet_->closing())) co_return;
    if (answer.added) {
        const QString text = q(answer.message);
        QWidget* window = this->window();
        if (sheet_) sheet_->closeWith(true);
        showVeskToast(window, text);
        co_return;
    }
    kit::haptic(kit::Haptic::mediumImpact);
    adding_ = false;
    failure_ = q(answer.message);
    redraw();
    if (!motion::motionStill()) shake_.run(0, 1, Millis{380}, motion::linear);
}

kit::VeskSheet* showPersonSheet(QWidget* from, const PublicHandle& handle) {
    kit::haptic(kit::Haptic::selectionClick);
    return kit::showVeskSheet(from, [handle](kit::VeskSheet& s) -> QWidget* { return new PersonSheet(handle, &s); });
}

}  // namespace zenfa::home
