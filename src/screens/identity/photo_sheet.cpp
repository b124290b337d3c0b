#include "screens/identity/photo_sheet.h"

#include <QPainter>
#include <QVBoxLayout>

#include "l10n/desk_words.h"
#include "l10n/l10n.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/rows.h"
#include "widgets/kit/sheet.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

const QStringList kCameraIcon{"M4 8h3l2-3h6l2 3h3v11H4z", "M12 17a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7z"};
const QStringList kGalleryIcon{"M4 5h16v14H4z", "M4 16l5-5 4 4 3-3 4 4", "M15 9.5a1.5 1.5 0 1 0 0-3 1.5 1.5 0 0 0 0 3z"};
const QStringList kFaceIcon{"M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z", "M8.5 14.5a4.5 4.5 0 0 0 7 0", "M9 9.5h.01",
                            "M15 9.5h.01"};
const QStringList kViewIcon{"M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z",
                            "M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z"};
const QStringList kBinIcon{"M4 7h16", "M10 11v6", "M14 11v6", "M6 7l1 13h10l1-13", "M9 7V4h6v3"};

}  // namespace

PhotoSheetContent::PhotoSheetContent(kit::VeskSheet& sheet, const PhotoSheetSpec& spec, QWidget* parent)
    : QWidget(parent) {
    setObjectName("photoSheet");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 8, 20, 20);
    v->setSpacing(0);
    v->addWidget(new kit::ZenfaAvatar(spec.seed, 52, spec.avatar, true), 0, Qt::AlignHCenter);
    v->addSpacing(12);
    v->addWidget(new kit::KitText(spec.title, kit::serifFont(19, 400, true), ColourRole(VeskColors::text), 2, 0,
                                  Qt::AlignHCenter));
    v->addSpacing(4);
    v->addWidget(new kit::KitText(spec.line, kit::sansFont(13), ColourRole(VeskColors::text2), 3, 1.45,
                                  Qt::AlignHCenter));
    v->addSpacing(18);
    auto row = [&sheet](const QString& title, const QStringList& icon, PhotoChoice choice, const char* name,
                        bool danger = false) {
        kit::RowSpec r;
        r.title = title;
        r.icon = icon;
        r.danger = danger;
        r.onTap = [&sheet, choice] { sheet.closeWith(QVariant::fromValue(int(choice))); };
        auto* w = new kit::VeskRow(r);
        w->setObjectName(name);
        return static_cast<QWidget*>(w);
    };
    const AppLocalizations& t = l10n();
    QList<QWidget*> rows;
    if (spec.pick) {
        rows << row(q(t.photoTake()), kCameraIcon, PhotoChoice::camera, "photoTake");
        rows << row(q(DeskWords(t).photoChooseShown()), kGalleryIcon, PhotoChoice::gallery, "photoChoose");
    }
    if (spec.faces) rows << row(q(t.photoPickFace()), kFaceIcon, PhotoChoice::faces, "photoPickFace");
    if (spec.look.value_or(spec.held)) rows << row(q(t.photoView()), kViewIcon, PhotoChoice::view, "photoView");
    if (!rows.isEmpty()) v->addWidget(new kit::VeskGroup(rows));
    if (spec.held) {
        v->addSpacing(14);
        v->addWidget(new kit::VeskGroup({row(q(t.photoRemove()), kBinIcon, PhotoChoice::remove, "photoRemove", true)},
                                        true));
    }
}

QCoro::Task<std::optional<PhotoChoice>> showPhotoSheet(QWidget* from, PhotoSheetSpec spec) {
    kit::VeskSheet* sheet =
        kit::showVeskSheet(from, [&spec](kit::VeskSheet& s) { return new PhotoSheetContent(s, spec); });
    auto answering = kit::sheetAnswer(sheet);
    const std::optional<QVariant> answer = co_await std::move(answering);
    if (!answer) co_return std::nullopt;
    co_return static_cast<PhotoChoice>(answer->toInt());
}

PhotoViewPage::PhotoViewPage(const QString& title, std::shared_ptr<const Bytes> photo, std::function<void()> close,
                             QWidget* parent)
    : IdentityPage(std::move(close), parent) {
    setObjectName("photoView");
    frame(title, QMargins(0, 0, 0, 0));
    // A profile photo is a small picture already cleaned and sized for keeping.
    if (photo) picture_ = QImage::fromData(reinterpret_cast<const uchar*>(photo->data()), int(photo->size()));
}

void PhotoViewPage::paintEvent(QPaintEvent* e) {
    IdentityPage::paintEvent(e);
    if (picture_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRect room = rect().adjusted(16, 64, -16, -24);
    QSize fitted = picture_.size().scaled(room.size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(room.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted), picture_);
}

}  // namespace zenfa
