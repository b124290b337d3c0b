#include "screens/identity/pair_code_screen.h"

#include <QTimer>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "widgets/kit/face_swap.h"
#include "widgets/kit/page_heads.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

PairCodeScreen::PairCodeScreen(Sources sources, bool enterFirst, std::function<void()> close, QWidget* parent)
    : IdentityPage(std::move(close), parent), sources_(std::move(sources)), sharing_(!enterFirst) {
    setObjectName("pairCodeScreen");
    const AppLocalizations& t = l10n();
    QVBoxLayout* list = frame(q(t.pairCodePairingCode()), QMargins(0, 8, 0, 24));
    tabs_ = new kit::PillTabs({q(t.pairCodeShowACode()), q(t.pairCodeEnterOne())}, sharing_ ? 0 : 1,
                              [this](int index) { setSharing(index == 0); });
    tabs_->setObjectName("pairTabs");
    auto* tabRow = new QWidget;
    auto* tabBox = new QVBoxLayout(tabRow);
    tabBox->setContentsMargins(24, 0, 24, 0);
    tabBox->addWidget(tabs_);
    list->addWidget(tabRow);
    side_ = new kit::FaceSwap;
    list->addWidget(side_);
    list->addStretch(1);
    side_->setFace(side());
}

void PairCodeScreen::setSharing(bool sharing) {
    if (sharing == sharing_) return;
    sharing_ = sharing;
    tabs_->setSelected(sharing ? 0 : 1);
    side_->setFace(side());
}

PairCodePanel* PairCodeScreen::panel() const { return dynamic_cast<PairCodePanel*>(side_->face()); }

PairJoin* PairCodeScreen::entry() const { return dynamic_cast<PairJoin*>(side_->face()); }

QWidget* PairCodeScreen::side() {
    if (sharing_) {
        // The panel shows the closing message itself before it reports.
        auto* panel = new PairCodePanel(sources_.panel, false, [this](const std::string& said) { added(said, false); });
        panel->setContentsMargins(24, 28, 24, 24);
        return panel;
    }
    PairPorts ports = sources_.panel.ports;
    return new PairJoin([hooks = ports.hooks] { return PairRun::join(hooks()); }, ports,
                        [this](const std::string& said) { added(said, true); });
}

void PairCodeScreen::added(const std::string& said, bool toast) {
    if (toast && !said.empty()) showVeskToast(this, QString::fromStdString(said));
    // Left once the run that reported has finished telling its listeners.
    QTimer::singleShot(0, this, [this] { leave(); });
}

}  // namespace zenfa
