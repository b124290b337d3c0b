// The language row of the welcome step: the globe, the app language in its
// own name and an expand mark, on the surface with a hairline border. A tap
// opens the language choice. It follows every change of the app language.
#pragma once

#include "widgets/kit/press_scale.h"

namespace zenfa::kit {

class LanguageRow : public PressScale {
public:
    explicit LanguageRow(Action tap = {}, QWidget* parent = nullptr);
    // The name shown: the current app language's own name.
    QString shownName() const { return name_; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;

private:
    void follow();
    QString name_;
};

// The globe of the language row and sheet.
const QStringList& globeIcon();

}  // namespace zenfa::kit
