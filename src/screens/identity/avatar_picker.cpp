#include "screens/identity/avatar_picker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/db/key_store_call.h"
#include "app/lock/within.h"
#include "l10n/l10n.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// One face to pick, in a ring of the accent when it is the one chosen.
class Swatch : public kit::PressScale {
public:
    Swatch(QString seed, std::optional<long long> face, bool selected, const QString& label, Action tap, QWidget* parent)
        : PressScale(parent), seed_(std::move(seed)), face_(face) {
        setScaleFactor(0.92);
        setCircular(true);
        setLabel(label);
        setSelected(selected);
        setTap(std::move(tap));
        setFixedSize(60, 60);
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing, true);
        kit::paintAvatar(p, QRectF(5, 5, 50, 50), seed_, face_);
        if (selected()) {
            p.setPen(QPen(VeskColors::amber(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(1, 1, 58, 58));
        }
    }

private:
    QString seed_;
    std::optional<long long> face_;
};

// Swatches wrapping into lines, 12 apart.
class SwatchFlow : public QWidget {
public:
    explicit SwatchFlow(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget* w) {
        w->setParent(this);
        items_.push_back(w);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const int per = std::max(1, (w + 12) / (60 + 12));
        const int lines = int((items_.size() + per - 1) / per);
        return lines * 60 + std::max(0, lines - 1) * 12;
    }
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int per = std::max(1, (width() + 12) / (60 + 12));
        for (int i = 0; i < int(items_.size()); ++i)
            items_[std::size_t(i)]->setGeometry((i % per) * 72, (i / per) * 72, 60, 60);
    }

private:
    std::vector<QWidget*> items_;
};

}  // namespace

AvatarChoice avatarChoiceOf(std::optional<long long> number) {
    AvatarChoice c;
    if (!number) return c;
    const long long a = *number;
    c.turn = int(a & 3);
    c.palette = int(((a / 48) % 24 + 24) % 24);
    c.shape = c.lastShape = int(a / 4 - (a / 48) * 12);
    return c;
}

std::optional<long long> avatarNumberOf(const AvatarChoice& c) {
    if (!c.shape) return std::nullopt;
    return c.palette * 48LL + *c.shape * 4LL + c.turn;
}

AvatarChoiceEditor::AvatarChoiceEditor(QString seed, std::optional<long long> start, Changed changed, QWidget* parent)
    : QWidget(parent), seed_(std::move(seed)), choice_(avatarChoiceOf(start)), changed_(std::move(changed)) {
    list_ = new QVBoxLayout(this);
    list_->setContentsMargins(20, 4, 20, 32);
    list_->setSpacing(0);
    rebuild();
}

void AvatarChoiceEditor::pick(Row row, int index) {
    kit::haptic(kit::Haptic::selectionClick);
    switch (row) {
        case Row::initial: choice_.shape.reset(); break;
        case Row::shape: choice_.shape = index; break;
        case Row::colour: choice_.palette = index; break;
        case Row::turn: choice_.turn = index; break;
    }
    if (choice_.shape) choice_.lastShape = *choice_.shape;
    rebuild();
    if (changed_) changed_(avatarNumberOf(choice_));
}

void AvatarChoiceEditor::rebuild() {
    const bool hadFocus = isAncestorOf(focusWidget());
    const QString focusName = hadFocus ? focusWidget()->objectName() : QString();
    clearLayout(list_);
    const auto label = [](const QString& text) {
        return new kit::KitText(text.toUpper(), kit::monoFont(11, 600, 0.08), ColourRole(VeskColors::text2), 1);
    };
    auto* preview = new kit::ZenfaAvatar(seed_, 96, avatarNumberOf(choice_), false, this);
    preview->setObjectName("avatarPreview");
    list_->addWidget(preview, 0, Qt::AlignHCenter);
    list_->addSpacing(10);
    list_->addWidget(new kit::KitText(q(l10n().avatarPickerThePeopleYouMessage()), kit::monoFont(10.5, 500),
                                      ColourRole(VeskColors::text2), 2, 0, Qt::AlignHCenter));
    list_->addSpacing(20);
    const auto& c = choice_;
    list_->addWidget(label(q(l10n().avatarPickerShape())));
    list_->addSpacing(10);
    auto* shapes = new SwatchFlow(this);
    auto* initial = new Swatch(seed_, std::nullopt, !c.shape, q(l10n().avatarPickerYourInitial()),
                               [this] { pick(Row::initial, 0); }, shapes);
    initial->setObjectName("swatch-initial");
    shapes->add(initial);
    for (int i = 0; i < 12; ++i) {
        auto* s = new Swatch(seed_, c.palette * 48LL + i * 4 + c.turn, c.shape == i,
                             q(l10n().avatarPickerOption(l10n().avatarPickerShape(), i + 1, 12)),
                             [this, i] { pick(Row::shape, i); }, shapes);
        s->setObjectName(QString("swatch-shape-%1").arg(i));
        shapes->add(s);
    }
    list_->addWidget(shapes);
    list_->addSpacing(20);
    list_->addWidget(label(q(l10n().qrColour())));
    list_->addSpacing(10);
    auto* colours = new SwatchFlow(this);
    for (int j = 0; j < 24; ++j) {
        auto* s = new Swatch(seed_, j * 48LL + c.shape.value_or(0) * 4 + c.turn, c.palette == j,
                             q(l10n().avatarPickerOption(l10n().qrColour(), j + 1, 24)),
                             [this, j] { pick(Row::colour, j); }, colours);
        s->setObjectName(QString("swatch-colour-%1").arg(j));
        colours->add(s);
    }
    list_->addWidget(colours);
    if (c.shape) {
        list_->addSpacing(20);
        list_->addWidget(label(q(l10n().avatarPickerTurn())));
        list_->addSpacing(10);
        auto* turns = new SwatchFlow(this);
        turns->setObjectName("turnRow");
        for (int k = 0; k < 4; ++k) {
            auto* s = new Swatch(seed_, c.palette * 48LL + *c.shape * 4 + k, c.turn == k,
                                 q(l10n().avatarPickerOption(l10n().avatarPickerTurn(), k + 1, 4)),
                                 [this, k] { pick(Row::turn, k); }, turns);
            s->setObjectName(QString("swatch-turn-%1").arg(k));
            turns->add(s);
        }
        list_->addWidget(turns);
    }
    list_->addStretch(1);
    if (!focusName.isEmpty())
        if (auto* again = findChild<QWidget*>(focusName)) again->setFocus();
}

AvatarPickerScreen::AvatarPickerScreen(Sources sources, std::function<void()> close, QWidget* parent)
    : IdentityPage(std::move(close), parent), sources_(std::move(sources)), choice_(sources_.current) {
    setObjectName("avatarPicker");
    auto* saveButton = new kit::VeskGhostButton(q(l10n().confirmSheetSave()), [this] { runDetached(save()); }, true);
    saveButton->setObjectName("avatarSave");
    saveButton->setMaximumWidth(110);
    QVBoxLayout* body = frame(q(l10n().avatarPickerPickAFace()), QMargins(), QWIDGETSIZE_MAX, saveButton);
    editor_ = new AvatarChoiceEditor(sources_.seed, sources_.current,
                                     [this](std::optional<long long> n) { choice_ = n; }, this->body());
    body->addWidget(editor_);
}

QCoro::Task<void> AvatarPickerScreen::save() {
    auto alive = alive_;
    const auto chosen = choice_;
    if (sources_.save) co_await sources_.save(chosen);
    if (!*alive) co_return;
    showVeskToast(this, q(chosen ? l10n().avatarPickerThatOneIsYours() : l10n().avatarPickerBackToYourInitial()));
    leave();
}

QCoro::Task<void> saveMyAvatar(std::optional<long long> number) {
    if (number) co_await keyStoreWrite("my_avatar", std::to_string(*number));
    else co_await keyStoreRemove("my_avatar");
}

}  // namespace zenfa
