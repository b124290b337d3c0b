// Reading column, reading lines and the desk page.
#include "wide/read_width.h"

#include <QVBoxLayout>

#include "widgets/kit/kit_style.h"
#include "wide/wide_layout.h"

namespace zenfa::wide {

ReadColumn::ReadColumn(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(child);
    setSizePolicy(child->sizePolicy());
}

void ReadColumn::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    gutter_ = readGutter(width(), kit::desktopBuild());
    const int g = int(std::floor(gutter_));
    layout()->setContentsMargins(g, 0, g, 0);
}

QList<QWidget*> readLines(const QList<QWidget*>& children, const QList<bool>& flexible) {
    if (!kit::desktopBuild()) return children;
    QList<QWidget*> out;
    for (int i = 0; i < children.size(); ++i)
        out << (i < flexible.size() && flexible[i] ? children[i] : new ReadColumn(children[i]));
    return out;
}

DeskPage::DeskPage(QWidget* body, QWidget* parent) : QWidget(parent), body_(body) { body_->setParent(this); }

void DeskPage::resizeEvent(QResizeEvent*) {
    if (!kit::desktopBuild()) {
        body_->setGeometry(rect());
        return;
    }
    const int w = std::min(width(), int(kReadingWidth));
    body_->setGeometry((width() - w) / 2, 0, w, height());
}

}  // namespace zenfa::wide
