#include "screens/lock/lock_layer.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

#include "app/lock/lock_guard.h"
#include "app/lock/lock_state.h"
#include "app/lock/picture_lock.h"
#include "app/lock/within.h"
#include "app/send/app_state_delivery.h"
#include "app/state/app_state.h"
#include "core/runtime/channels.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {

void LockBack::setLocked(bool on) {
    if (locked_ == on) return;
    locked_ = on;
    tell();
}

bool LockBack::navigation(bool canPop) {
    canPop_ = canPop;
    tell();
    return true;
}

void LockBack::tell() {
    if (known_) ++told_;
}

LockBack& lockBack() {
    static LockBack back;
    return back;
}

// The cover: the lock screen, or a plain box in the ink colour while the
// lock state loads.
class LockCover final : public QWidget {
public:
    explicit LockCover(QWidget* parent) : QWidget(parent) {
        setObjectName("lockCover");
        setAutoFillBackground(false);
        setFocusPolicy(Qt::NoFocus);
    }
    void show(QWidget* screen) {
        if (screen_ == screen) return;
        if (screen_) screen_->deleteLater();
        screen_ = screen;
        if (screen_) {
            screen_->setParent(this);
            screen_->setGeometry(rect());
            screen_->show();
            screen_->setFocus(Qt::OtherFocusReason);
        }
        update();
    }
    QWidget* screen() const { return screen_; }
    void setStrength(double value) {
        if (value >= 1.0) {
            if (graphicsEffect()) setGraphicsEffect(nullptr);
        } else {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(this);
                setGraphicsEffect(effect);
            }
            effect->setOpacity(std::max(0.0, value));
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (screen_) screen_->setGeometry(rect());
    }
    void paintEvent(QPaintEvent*) override {
        if (screen_) return;
        QPainter p(this);
        p.fillRect(rect(), VeskColors::ink());
    }

private:
    QPointer<QWidget> screen_;
};

LockLayer::LockLayer(QWidget* app, Parts parts, QWidget* parent)
    : QWidget(parent), app_(app), parts_(std::move(parts)) {
    setObjectName("lockLayer");
    app_->setParent(this);
    cover_ = new LockCover(this);
    follow(parts_.state);
    const bool ready = parts_.ready && parts_.ready();
    const bool locked = parts_.locked && parts_.locked();
    covered_ = !(ready && !locked);
    lockShown_ = ready && locked;
    if (lockShown_) ++lockCount_;
    fade_.jumpTo(covered_ ? 1.0 : 0.0);
    fade_.onChange([this] { cover_->setStrength(fade_.value()); });
    fade_.onDone([this] {
        if (covered_) return;
        fading_ = false;
        lockShown_ = false;
        sync();
    });
    lockBack().setLocked(covered_);
    qApp->installEventFilter(this);
    sync();
}

LockLayer::~LockLayer() {
    qApp->removeEventFilter(this);
    disconnect(following_);
    fade_.stop();
}

void LockLayer::follow(LockState* state) {
    disconnect(following_);
    parts_.state = state;
    if (state) following_ = connect(state, &LockState::changed, this, [this] { changed(); });
}

QWidget* LockLayer::lockScreen() const { return cover_->screen(); }
QWidget* LockLayer::cover() const { return cover_; }

void LockLayer::changed() {
    const bool ready = parts_.ready && parts_.ready();
    const bool nowLocked = ready && parts_.locked && parts_.locked();
    const bool wanted = !(ready && !nowLocked);
    if (wanted && !covered_) {
        goUp();
        if (nowLocked) ++lockCount_;
    } else if (nowLocked && !lockShown_) {
        ++lockCount_;
    }
    if (wanted) lockShown_ = nowLocked;
    if (!wanted && covered_) lift();
    else sync();
}

void LockLayer::goUp() {
    covered_ = true;
    // Presses that began on the app end here: the app gets no release.
    pointersDown_.clear();
    for (const QPointer<QWidget>& w : pressedIn_) {
        if (!w) continue;
        if (QWidget::mouseGrabber() == w) w->releaseMouse();
        QEvent cancel(QEvent::UngrabMouse);
        QCoreApplication::sendEvent(w, &cancel);
    }
    pressedIn_.clear();
    lockStep("unfocus", [this] {
        if (QWidget* focused = QApplication::focusWidget(); focused && app_->isAncestorOf(focused))
            focused->clearFocus();
    });
    lockStep("lock up", parts_.coverUp);
    lockBack().setLocked(true);
    fade_.stop();
    fade_.jumpTo(1.0);
    fading_ = false;
    sync();
    repaint();
}

void LockLayer::lift() {
    covered_ = false;
    if (!motion::motionStill()) {
        fading_ = true;
        fade_.run(1.0, 0.0, kFade, motion::easeOutCubic);
    } else {
        lockShown_ = false;
        fade_.jumpTo(0.0);
    }
    sync();
    lockBack().setLocked(false);
    if (parts_.coverLifted) parts_.coverLifted();
}

void LockLayer::sync() {
    const bool coverOn = covered_ || fading_;
    app_->setVisible(!covered_);
    cover_->setVisible(coverOn);
    cover_->setAttribute(Qt::WA_TransparentForMouseEvents, fading_);
    cover_->setStrength(covered_ ? 1.0 : fade_.value());
    if (coverOn) {
        cover_->raise();
        // Each new lock gets a fresh lock screen; the plain box otherwise.
        QWidget* now = cover_->screen();
        const bool fresh = !now || now->property("lockCount").toInt() != lockCount_;
        if (lockShown_ && parts_.lockScreen && fresh) {
            QWidget* screen = parts_.lockScreen(cover_);
            if (screen) screen->setProperty("lockCount", lockCount_);
            cover_->show(screen);
        } else if (!lockShown_ && now) {
            cover_->show(nullptr);
        }
    } else if (cover_->screen()) {
        cover_->show(nullptr);
    }
    update();
}

void LockLayer::resizeEvent(QResizeEvent*) {
    app_->setGeometry(rect());
    cover_->setGeometry(rect());
}

bool LockLayer::eventFilter(QObject* watched, QEvent* event) {
    // Sees every pointer of the app without taking it.
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !app_->isAncestorOf(w)) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        pointersDown_.insert(int(e->button()));
        pressedIn_.emplace_back(w);
        break;
    }
    case QEvent::MouseButtonRelease:
        pointersDown_.erase(int(static_cast<QMouseEvent*>(event)->button()));
        if (pointersDown_.empty()) pressedIn_.clear();
        break;
    case QEvent::TouchBegin:
        for (const auto& point : static_cast<QTouchEvent*>(event)->points()) pointersDown_.insert(1000 + point.id());
        pressedIn_.emplace_back(w);
        break;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        for (const auto& point : static_cast<QTouchEvent*>(event)->points()) pointersDown_.erase(1000 + point.id());
        if (pointersDown_.empty()) pressedIn_.clear();
        break;
    default:
        break;
    }
    return false;
}

LockGate::Parts LockGate::Parts::of(LockState& state) {
    Parts p;
    p.state = &state;
    p.ready = [&state] { return state.loaded; };
    p.locked = [&state] { return state.countsLocked(); };
    p.load = [&state] { runDetached(state.load()); };
    p.leaving = [&state] { state.leaving(); };
    p.returned = [&state] { state.returned(); };
    p.left = [&state] { state.left(); };
    p.holding = [&state] { return state.holding(); };
    p.guard = &lockGuard();
    p.pictures = &pictureLock();
    p.inFront = [](bool front) {
        if (AppState* app = AppState::global()) app->delivery().appInFront(front);
    };
    return p;
}

namespace {

LockGate::Lifecycle lifecycleOf(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive: return LockGate::Lifecycle::resumed;
    case Qt::ApplicationInactive: return LockGate::Lifecycle::inactive;
    case Qt::ApplicationHidden: return LockGate::Lifecycle::hidden;
    case Qt::ApplicationSuspended: return LockGate::Lifecycle::paused;
    }
    return LockGate::Lifecycle::inactive;
}

}  // namespace

LockGate::LockGate(QWidget* app, Parts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)),
      lifecycle_(lifecycleOf(QGuiApplication::applicationState())) {
    setObjectName("lockGate");
    LockLayer::Parts layerParts;
    layerParts.state = parts_.state;
    layerParts.ready = parts_.ready;
    layerParts.locked = parts_.locked;
    layerParts.lockScreen = parts_.lockScreen;
    layerParts.coverUp = [this] { coverUp(); };
    layerParts.coverLifted = [this] { coverLifted(); };
    layer_ = new LockLayer(app, std::move(layerParts), this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { lifecycleChanged(lifecycleOf(state)); });
    ChannelRegistry::instance().handle(kWindowChannel, kWindowMessage, [this](const Json& text) {
        windowMessage(text.is_string() ? text.get<std::string>() : "");
        return Json("");
    });
    const bool ready = parts_.ready && parts_.ready();
    if ((!ready || (parts_.locked && parts_.locked())) && parts_.pictures) parts_.pictures->shutPictures();
    if (parts_.load) parts_.load();
    if (lifecycle_ == Lifecycle::resumed && parts_.inFront) parts_.inFront(true);
}

LockGate::~LockGate() { ChannelRegistry::instance().handle(kWindowChannel, kWindowMessage, {}); }

void LockGate::windowMessage(const std::string& text) {
    if (text == "away") {
        away_ = true;
        if (parts_.leaving) parts_.leaving();
        if (parts_.inFront) parts_.inFront(false);
    } else if (text == "left") {
        if (parts_.left) parts_.left();
    } else if (text == "attached") {
        if (parts_.attached) parts_.attached();
    }
}

void LockGate::lifecycleChanged(Lifecycle state) {
    lifecycle_ = state;
    if (state == Lifecycle::paused || state == Lifecycle::hidden) {
        if (parts_.leaving) parts_.leaving();
        if (parts_.inFront) parts_.inFront(false);
        if (parts_.pictures) parts_.pictures->picturesLeaving(parts_.holding ? parts_.holding : [] { return false; });
    } else if (state == Lifecycle::resumed) {
        away_ = false;
        if (parts_.pictures) parts_.pictures->picturesBack();
        if (parts_.returned) parts_.returned();
        const bool ready = parts_.ready && parts_.ready();
        if (ready && !(parts_.locked && parts_.locked())) {
            if (parts_.pictures) parts_.pictures->openPictures();
            if (liftDue_) liftGate();
        }
        if (parts_.inFront) parts_.inFront(true);
    }
}

void LockGate::coverUp() {
    lockStep("guard", [this] {
        if (parts_.guard) parts_.guard->locking();
    });
    lockStep("toasts", [] { veskClearToasts(); });
    lockStep("wallpapers", parts_.dropWallpapers);
    lockStep("pictures", [this] {
        if (parts_.pictures) parts_.pictures->shutPictures();
    });
    lockStep("app", parts_.lockApp);
}

void LockGate::coverLifted() {
    if (away_ || inBack()) {
        liftDue_ = true;
        if (parts_.leaving) parts_.leaving();
        return;
    }
    if (parts_.pictures) parts_.pictures->openPictures();
    liftGate();
}

void LockGate::liftGate() {
    liftDue_ = false;
    if (parts_.afterLift) parts_.afterLift();
    if (!parts_.guard) return;
    if (parts_.quiet && parts_.quiet()) parts_.guard->dropHeld();
    else parts_.guard->lifted();
}

void LockGate::resizeEvent(QResizeEvent*) { layer_->setGeometry(rect()); }

void LockGate::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange && parts_.localesChanged) parts_.localesChanged();
    QWidget::changeEvent(event);
}

}  // namespace zenfa
