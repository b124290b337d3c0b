// The head of a conversation while it searches itself: close, the query
// field, and under it the place among the matches with the arrows that step
// through them. Enter steps to the next match; Escape closes.
#pragma once

#include <QWidget>

class QLabel;

namespace zenfa {

namespace kit {
class ChatRoundButton;
class SearchField;
}  // namespace kit

class SearchHead : public QWidget {
    Q_OBJECT
public:
    explicit SearchHead(QWidget* parent = nullptr);

    // The hits found for the text typed and the number of the current one;
    // `finding` while a far hit is read in.
    void setCounts(int count, int shown, bool finding);
    QString text() const;
    void clear();
    void takeFocus();
    // The line under the field as shown ("" while hidden).
    QString countLine() const;
    kit::ChatRoundButton& previousButton() { return *previous_; }
    kit::ChatRoundButton& nextButton() { return *next_; }
    QWidget* field() const;

signals:
    void changed(const QString& text);
    void previous();
    void next();
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshLine();

    kit::SearchField* field_ = nullptr;
    QWidget* line_ = nullptr;
    QLabel* count_ = nullptr;
    kit::ChatRoundButton* previous_ = nullptr;
    kit::ChatRoundButton* next_ = nullptr;
    int hits_ = 0, shown_ = 0;
    bool finding_ = false;
};

}  // namespace zenfa
