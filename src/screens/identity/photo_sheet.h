// The sheet a face or photo is changed from: headed by the face (the photo
// when one is held), the title and a line; rows to take or choose a picture
// (where picking is offered), to pick a face, to view the held photo, and
// apart, in the danger tone, to remove it. And the page that shows a held
// photo whole.
#pragma once

#include <memory>
#include <optional>

#include <QCoroTask>
#include <QImage>
#include <QString>

#include "core/util/encoding.h"
#include "screens/identity/page_frame.h"

namespace zenfa {

namespace kit {
class VeskSheet;
}

enum class PhotoChoice { camera, gallery, faces, view, remove };

struct PhotoSheetSpec {
    bool pick = false;  // take or choose a new picture
    std::optional<long long> avatar;
    bool held = false;  // a photo is held
    QString line, seed, title;
    bool faces = false;
    std::optional<bool> look;  // unset: whether a photo is held
};

// The sheet's body; a row closes the sheet with its choice.
class PhotoSheetContent : public QWidget {
public:
    PhotoSheetContent(kit::VeskSheet& sheet, const PhotoSheetSpec& spec, QWidget* parent = nullptr);
};

// Opens the sheet from `from`; the choice, or none when it was dismissed.
QCoro::Task<std::optional<PhotoChoice>> showPhotoSheet(QWidget* from, PhotoSheetSpec spec);

// A held photo shown whole under its title.
class PhotoViewPage : public IdentityPage {
public:
    PhotoViewPage(const QString& title, std::shared_ptr<const Bytes> photo, std::function<void()> close,
                  QWidget* parent = nullptr);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture_;
};

}  // namespace zenfa
