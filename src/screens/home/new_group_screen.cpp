#include "screens/home/new_group_screen.h"
#include "screens/home/home_text.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "l10n/l10n.h"
#include "screens/home/chat_door.h"
#include "screens/root/root_pages.h"
#include "screens/root/vesk_app.h"
#include "wide/wide_pane.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/page_heads.h"
#include "widgets/kit/pick_row.h"
#include "widgets/kit/standard_sheets.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/kit/text_guards.h"
#include "widgets/motion/entrance.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

NewGroupHooks& newGroupHooks() {
    static NewGroupHooks hooks;
    return hooks;
}

bool canMakeGroupWith(const std::vector<ContactPreview>& contacts) {
    return std::any_of(contacts.begin(), contacts.end(), [](const ContactPreview& c) { return !c.blocked; });
}

namespace {

constexpr int kGroupMax = 50;  // people in a group, the user counted

std::vector<ContactPreview> stateLines(AppState* state) {
    if (!state) state = AppState::global();
    return state ? state->session().lists.contactPreviews : std::vector<ContactPreview>{};
}

// The small create box at the end of the head.
class CreateBox : public kit::PressScale {
public:
    explicit CreateBox(NewGroupScreen* page) : page_(page) {
        setObjectName("newGroupCreate");
        setTap([this] {
            if (page_->canCreate()) page_->create();
        });
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return q(page_->creating() ? l10n().newGroupCreating() : l10n().newGroupCreate()); }
    QSize sizeHint() const override {
        const QFontMetricsF m(font12());
        return QSize(int(std::ceil(m.horizontalAdvance(text()))) + 24, int(std::ceil(m.height())) + 14);
    }

protected:
    void paintContent(QPainter& p) override {
        const bool on = page_->canCreate();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? VeskColors::amber() : VeskColors::surface3());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setFont(font12());
        p.setPen(on ? VeskColors::onAmber() : VeskColors::text3());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static QFont font12() { return VeskType::sans({.size = 12, .weight = 500}).font(); }
    NewGroupScreen* page_;
};

}  // namespace

NewGroupScreen::NewGroupScreen(AppState* state, QWidget* parent) : QWidget(parent) {
    setObjectName("newGroup");
    for (auto& c : stateLines(state))
        if (!c.blocked) contacts_.push_back(std::move(c));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    createBox_ = new CreateBox(this);
    auto* bar = new kit::PageBar(q(l10n().newGroupNewGroup()), [this] {
        if (Route* own = Route::enclosing(this); own && own->stack()) own->stack()->remove(own);
    }, {createBox_}, nullptr, q(l10n().commonBack()));
    column->addWidget(bar);

    auto* fieldBox = new QWidget(this);
    auto* fl = new QVBoxLayout(fieldBox);
    fl->setContentsMargins(16, 8, 16, 12);
    name_ = new QLineEdit(fieldBox);
    name_->setObjectName("newGroupName");
    name_->setPlaceholderText(q(l10n().newGroupGroupName()));
    name_->setFont(VeskType::sans({.size = 16}).font());
    name_->setFrame(false);
    name_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    name_->setTextMargins(14, 14, 14, 14);
    name_->setStyleSheet(QString("QLineEdit { background: %1; color: %2; border-radius: 12px; }")
                             .arg(VeskColors::surface2().name(QColor::HexArgb), VeskColors::text().name(QColor::HexArgb)));
    kit::ShiftTapGuard::install(name_);
    kit::followWrittenDir(name_);
    connect(name_, &QLineEdit::textChanged, this, [this] { redraw(); });
    connect(name_, &QLineEdit::returnPressed, this, [this] {
        if (kit::desktopBuild() && canCreate()) create();
    });
    fl->addWidget(name_);
    column->addWidget(fieldBox);

    auto* caption = new QWidget(this);
    auto* cl = new QHBoxLayout(caption);
    cl->setContentsMargins(20, 4, 20, 6);
    const QFont mono = VeskType::mono(10, {.letter = 0.14}).font();
    cl->addWidget(new kit::KitText(q(l10n().groupInfoMembers2()), mono, VeskColors::text3, 1));
    cl->addStretch(1);
    count_ = new kit::KitText(q(l10n().newGroupPickAtLeastOne()), mono, VeskColors::text3, 1, 0, Qt::AlignRight);
    count_->setObjectName("newGroupCount");
    cl->addWidget(count_);
    column->addWidget(caption);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 16);
    ll->setSpacing(0);
    if (contacts_.empty()) {
        ll->addStretch(1);
        auto* ring = new motion::BreathingRing(list);
        ll->addWidget(ring, 0, Qt::AlignHCenter);
        auto* line = new kit::KitText(q(l10n().newGroupAddAtLeastOne()), VeskType::serif(20).font(), VeskColors::text, 4,
                                      1.3, Qt::AlignCenter);
        line->setObjectName("newGroupEmpty");
        line->setContentsMargins(32, 16, 32, 0);
        ll->addWidget(line);
        motion::StaggerIn::apply(ring, 0);
        motion::StaggerIn::apply(line, 1);
        ll->addStretch(2);
    }
    int index = 0;
    for (const ContactPreview& c : contacts_) {
        const std::string id = c.id;
        auto* row = new kit::PickRow(q(c.id), c.nickname ? std::optional<QString>(q(*c.nickname)) : std::nullopt, q(c.id),
                                     c.avatar, false, [this, id] { toggle(id); }, 36, list);
        row->setObjectName(q("pick-" + id));
        ll->addWidget(row);
        rows_.push_back(row);
        motion::StaggerIn::apply(row, index++);
    }
    if (!contacts_.empty()) ll->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);  // the scroll area turns it on; the page paints the surface
    column->addWidget(scroll, 1);
    redraw();
}

NewGroupScreen::~NewGroupScreen() = default;

bool NewGroupScreen::canCreate() const { return !name_->text().trimmed().isEmpty() && !picked_.empty() && !creating_; }

kit::PickRow* NewGroupScreen::rowOf(const std::string& peer) const {
    for (std::size_t i = 0; i < contacts_.size(); ++i)
        if (contacts_[i].id == peer) return rows_[i];
    return nullptr;
}

void NewGroupScreen::toggle(const std::string& peer) {
    auto it = std::find(picked_.begin(), picked_.end(), peer);
    if (it != picked_.end()) picked_.erase(it);
    else picked_.push_back(peer);
    redraw();
}

void NewGroupScreen::redraw() {
    count_->setText(picked_.empty() ? q(l10n().newGroupPickAtLeastOne())
                                    : q(l10n().newGroupSelected(std::int64_t(picked_.size()))));
    for (std::size_t i = 0; i < contacts_.size(); ++i)
        rows_[i]->setPicked(std::find(picked_.begin(), picked_.end(), contacts_[i].id) != picked_.end());
    createBox_->updateGeometry();
    createBox_->update();
}

void NewGroupScreen::create() {
    if (!canCreate()) return;
    createNow();
}

QCoro::Task<> NewGroupScreen::createNow() {
    creating_ = true;
    redraw();
    std::weak_ptr<int> alive = alive_;
    const std::string name = name_->text().trimmed().toStdString();
    const std::vector<std::string> peers = picked_;
    std::optional<std::string> groupId;
    std::optional<int> full;
    try {
        if (!newGroupHooks().create) throw std::runtime_error("no group maker");
        groupId = co_await newGroupHooks().create(name, peers);
    } catch (const GroupFull& e) {
        full = e.limit;
    } catch (const std::exception&) {
        groupId.reset();
    }
    if (alive.expired()) co_return;
    if (!groupId) {
        creating_ = false;
        redraw();
        showVeskToast(this, full ? q(l10n().appGroupHoldsUpTo(*full)) : q(l10n().newGroupCouldNotCreate()));
        co_return;
    }
    // The group's conversation takes this page's place.
    Route* own = Route::enclosing(this);
    NavStack* stack = own ? own->stack() : nullptr;
    const auto& pages = chatDoorPages();
    QWidget* page = pages.group ? pages.group(*groupId, std::nullopt) : new NotYetPage(q(name));
    if (!stack) {
        delete page;
        co_return;
    }
    stack->remove(own);
    stack->push(std::make_shared<Route>(Route::Kind::page, page));
}

void NewGroupScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
}

QCoro::Task<> openNewGroup(QWidget* context, std::function<QCoro::Task<>()> onAddSomeone) {
    if (newGroupHooks().linkedRole && newGroupHooks().linkedRole()) co_return;
    QPointer<QWidget> from(context);
    if (canMakeGroupWith(stateLines(nullptr))) {
        auto* page = new NewGroupScreen;
        auto route = std::make_shared<Route>(Route::Kind::page, page);
        Route* enclosing = context ? Route::enclosing(context) : nullptr;
        if (wide::livePane() && wide::livePane()->takes(enclosing)) {
            wide::livePane()->show(std::move(route), "new-group");
            co_return;
        }
        NavStack* stack = enclosing && enclosing->stack() ? enclosing->stack() : rootNavigator();
        if (stack) stack->push(std::move(route));
        else delete page;
        co_return;
    }
    kit::haptic(kit::Haptic::selectionClick);
    kit::VeskSheet* sheet = kit::showConfirmSheet(from,
                                                  {.line = q(l10n().newGroupAddSomeoneFirst()),
                                                   .title = q(l10n().newGroupNeedsContacts()),
                                                   .yes = q(l10n().myZenfaAddSomeone()),
                                                   .keep = q(l10n().restoreNotNow()),
                                                   .rose = false},
                                                  {});
    const std::optional<QVariant> answer = co_await kit::sheetAnswer(sheet);
    if (answer && answer->toBool() && from && onAddSomeone) co_await onAddSomeone();
}

}  // namespace zenfa::home
