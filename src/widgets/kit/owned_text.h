// Owns a field's text for views that keep no state of their own (the input
// sheet): the view can be rebuilt any number of times and what the user typed
// stays, because the text lives here and not in the field.
#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QTextDocument>
#include <QWidget>

namespace zenfa::kit {

class OwnedText : public QWidget {
public:
    // Given this view and the text, returns the field (or a view holding it).
    using Builder = std::function<QWidget*(QWidget* context, QTextDocument* text)>;
    OwnedText(QString initial, Builder builder, QWidget* parent = nullptr);
    ~OwnedText() override;

    // The text, made at first use from the initial text.
    QTextDocument* text();
    // Builds the view again through the builder; the text is kept.
    void rebuild();
    // A later initial text does not reach text that already exists.
    void setInitial(const QString& initial) { initial_ = initial; }
    QWidget* built() const { return built_; }

private:
    QString initial_;
    Builder builder_;
    std::unique_ptr<QTextDocument> text_;
    QPointer<QWidget> built_;
};

}  // namespace zenfa::kit
