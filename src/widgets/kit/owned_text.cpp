// The owned text of stateless views.
#include "widgets/kit/owned_text.h"

#include <QPlainTextDocumentLayout>
#include <QVBoxLayout>

namespace zenfa::kit {

OwnedText::OwnedText(QString initial, Builder builder, QWidget* parent)
    : QWidget(parent), initial_(std::move(initial)), builder_(std::move(builder)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuild();
}

OwnedText::~OwnedText() {
    // The field goes first: it must never outlive the text it shows.
    delete built_.data();
}

QTextDocument* OwnedText::text() {
    if (!text_) {
        text_ = std::make_unique<QTextDocument>();
        text_->setDocumentLayout(new QPlainTextDocumentLayout(text_.get()));  // plain fields show it
        text_->setPlainText(initial_);
    }
    return text_.get();
}

void OwnedText::rebuild() {
    delete built_.data();
    built_ = builder_ ? builder_(this, text()) : nullptr;
    if (built_) layout()->addWidget(built_);
}

}  // namespace zenfa::kit
