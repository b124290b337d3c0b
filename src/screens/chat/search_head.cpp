#include "screens/chat/search_head.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/kit/search_field.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/l10n/marked_text.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The emphasised part of a catalogue text in the accent tone.
QString richOf(const QString& marked) {
    QTextCharFormat strong;
    strong.setFontWeight(600);
    QString out;
    for (const TextSpan& span : markedSpans(marked, strong)) {
        const QString t = span.text.toHtmlEscaped();
        out += span.style ? QStringLiteral("<span style=\"color:%1;font-weight:600\">%2</span>")
                                .arg(VeskColors::amberText().name(), t)
                          : t;
    }
    return out;
}

}  // namespace

SearchHead::SearchHead(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 12, 6);
    column->setSpacing(4);
    auto* top = new QHBoxLayout();
    top->setSpacing(6);
    auto* close = new kit::ChatRoundButton(kit::icons::close(), false, 36, [this] { emit closed(); }, this);
    close->setLabel(q(l10n().commonClose()));
    top->addWidget(close);
    field_ = new kit::SearchField(q(l10n().chatFindInConversation()), q(l10n().commonClose()), this);
    field_->setOnChanged([this](const QString& t) {
        refreshLine();
        emit changed(t);
    });
    field_->editor()->installEventFilter(this);
    top->addWidget(field_, 1);
    column->addLayout(top);

    line_ = new QWidget(this);
    auto* row = new QHBoxLayout(line_);
    row->setContentsMargins(46, 0, 0, 0);
    count_ = new QLabel(line_);
    count_->setFont(VeskType::sans({.size = 12}).font());
    count_->setTextFormat(Qt::RichText);
    row->addWidget(count_, 1);
    previous_ = new kit::ChatRoundButton(kit::icons::chevronUp(), false, 30, [this] { emit previous(); }, line_);
    previous_->setLabel(q(l10n().chatPreviousMatch()));
    next_ = new kit::ChatRoundButton(kit::icons::chevronDown(), false, 30, [this] { emit next(); }, line_);
    next_->setLabel(q(l10n().chatNextMatch()));
    row->addWidget(previous_);
    row->addWidget(next_);
    column->addWidget(line_);
    refreshLine();
}

QString SearchHead::text() const { return field_->text(); }
QWidget* SearchHead::field() const { return field_->editor(); }

void SearchHead::clear() {
    field_->setText({});
    hits_ = shown_ = 0;
    finding_ = false;
    refreshLine();
}

void SearchHead::takeFocus() { field_->editor()->setFocus(); }

void SearchHead::setCounts(int count, int shown, bool finding) {
    hits_ = count;
    shown_ = shown;
    finding_ = finding;
    refreshLine();
}

QString SearchHead::countLine() const { return line_->isHidden() ? QString() : count_->text(); }

void SearchHead::refreshLine() {
    const bool typed = !field_->text().trimmed().isEmpty();
    line_->setVisible(typed);
    QPalette pal = count_->palette();
    pal.setColor(QPalette::WindowText, VeskColors::text2());
    count_->setPalette(pal);
    if (finding_) count_->setText(q(l10n().chatFindingMessage()).toHtmlEscaped());
    else if (hits_ > 0) count_->setText(richOf(QString::fromStdString(l10n().chatOf(hits_, shown_))));
    else count_->setText(q(l10n().chatNoMatches()).toHtmlEscaped());
    previous_->setEnabled(hits_ > 0);
    next_->setEnabled(hits_ > 0);
}

bool SearchHead::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_->editor() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            emit closed();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit next();
            field_->editor()->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchHead::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
    p.setPen(QPen(VeskColors::line(), 0.5));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

}  // namespace zenfa
