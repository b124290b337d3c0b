#include "screens/onboarding/onboarding_parts.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "widgets/kit/kit_style.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::onboard {

MarkedText::MarkedText(const QString& text, QFont font, ColourRole colour, Emphasis emphasis, double lineHeight,
                       Qt::Alignment align, QWidget* parent)
    : QWidget(parent), text_(text), font_(std::move(font)), colour_(colour), emphasis_(emphasis),
      lineHeight_(lineHeight), align_(align) {
    QString plain = text;
    setAccessibleName(plain.remove('*'));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {

// The text laid out in `doc` with the palette of the moment: one block per
// line, the marked runs in the emphasis.
void fill(QTextDocument& doc, const QString& text, const QFont& font, const QColor& plain,
          MarkedText::Emphasis emphasis, double lineHeight, Qt::Alignment align) {
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    QTextCursor cursor(&doc);
    QTextBlockFormat block;
    // The line height is a multiple of the font's size, as everywhere in the kit.
    const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
    block.setLineHeight(std::max(1.0, lineHeight) * px, QTextBlockFormat::FixedHeight);
    block.setAlignment((align & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft);
    cursor.setBlockFormat(block);
    QTextCharFormat normal;
    normal.setFont(font);
    normal.setForeground(plain);
    QTextCharFormat marked = normal;
    switch (emphasis) {
        case MarkedText::Emphasis::accentItalic:
            marked.setFontItalic(true);
            marked.setForeground(VeskColors::amberText());
            break;
        case MarkedText::Emphasis::weight: marked.setFontWeight(600); break;
        case MarkedText::Emphasis::medium: marked.setFontWeight(500); break;
    }
    const QStringList runs = text.split('*');
    for (int i = 0; i < runs.size(); ++i) {
        const QStringList lines = runs[i].split('\n');
        for (int l = 0; l < lines.size(); ++l) {
            if (l) cursor.insertBlock(block);
            cursor.insertText(lines[l], i % 2 ? marked : normal);
        }
    }
}

}  // namespace

int MarkedText::heightForWidth(int w) const {
    QTextDocument doc;
    fill(doc, text_, font_, colour_.now(), emphasis_, lineHeight_, align_);
    doc.setTextWidth(std::max(10, w));
    return int(std::ceil(doc.size().height()));
}

void MarkedText::paintEvent(QPaintEvent*) {
    QTextDocument doc;
    fill(doc, text_, font_, colour_.now(), emphasis_, lineHeight_, align_);
    doc.setTextWidth(width());
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, colour_.now());
    doc.documentLayout()->draw(&p, context);
}

MarkedText* headline(const QString& text, QWidget* parent) {
    return new MarkedText(text, kit::serifFont(30, 300), ColourRole(VeskColors::text),
                          MarkedText::Emphasis::accentItalic, 1.1, Qt::AlignLeft, parent);
}

MarkedText* lead(const QString& text, QWidget* parent) {
    return new MarkedText(text, kit::sansFont(14), ColourRole(VeskColors::text), MarkedText::Emphasis::weight, 1.55,
                          Qt::AlignLeft, parent);
}

QWidget* monoLabel(const QString& text, bool centred, QWidget* parent) {
    return new MarkedText(text.toUpper(), kit::monoFont(10, 500, 0.18), ColourRole(VeskColors::amberText),
                          MarkedText::Emphasis::weight, 1.2, centred ? Qt::AlignHCenter : Qt::AlignLeft, parent);
}

kit::VeskPrimaryButton* cta(const QString& label, std::function<void()> action, QWidget* parent) {
    auto* b = new kit::VeskPrimaryButton(label, std::move(action), parent);
    b->setMinimumHeight(52);
    return b;
}

kit::VeskGhostButton* textLink(const QString& label, std::function<void()> action, QWidget* parent) {
    return new kit::VeskGhostButton(label, std::move(action), true, parent);
}

StepPage::StepPage(int top, bool centred, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bodyBox = new QWidget(this);
    body_ = new QVBoxLayout(bodyBox);
    body_->setContentsMargins(28, top, 28, 16);
    body_->setSpacing(0);
    if (centred) body_->setAlignment(Qt::AlignHCenter);
    column->addWidget(bodyBox, 1);
    auto* footBox = new QWidget(this);
    footer_ = new QVBoxLayout(footBox);
    footer_->setContentsMargins(28, 4, 28, 20);
    footer_->setSpacing(0);
    column->addWidget(footBox, 0);
}

void StepPage::gap(int px) { body_->addSpacing(px); }
QWidget* StepPage::footerBox() const { return footer_->parentWidget(); }
void StepPage::footerGap(int px) { footer_->addSpacing(px); }

// ---- entrances ----

void RiseEffect::set(double shown, double shift, double across) {
    if (shown == shown_ && shift == shift_ && across == across_) return;
    shown_ = shown;
    shift_ = shift;
    across_ = across;
    update();
}

QRectF RiseEffect::boundingRectFor(const QRectF& rect) const {
    return rect.adjusted(std::min(0.0, across_), 0, std::max(0.0, across_), std::max(0.0, shift_));
}

void RiseEffect::draw(QPainter* painter) {
    if (shown_ <= 0) return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    painter->setOpacity(painter->opacity() * shown_);
    painter->drawPixmap(QPointF(offset) + QPointF(across_, shift_), pixmap);
    painter->restore();
}

Timeline::Timeline(QWidget* owner, Millis length) : QObject(owner), owner_(owner), length_(length) {
    driver_.onChange([this] { sync(); });
}

void Timeline::start(bool fresh) {
    if (fresh && !motion::entranceOff(owner_)) {
        driver_.jumpTo(0);
        entrance_.play(owner_, driver_, length_, 0.0);
    } else {
        end();
    }
}

void Timeline::end() {
    driver_.jumpTo(1);
    sync();
}

void Timeline::add(QWidget* child, Progress progress, double by) {
    std::erase_if(pieces_, [](const Piece& piece) { return !piece.child; });
    pieces_.push_back({child, std::move(progress), by});
    sync();
}

void Timeline::watch(QWidget* child) {
    std::erase_if(watched_, [](const QPointer<QWidget>& w) { return !w; });
    watched_.emplace_back(child);
}

void Timeline::sync() {
    const double v = driver_.value();
    const bool resting = !driver_.running() && v >= 1;
    for (auto& piece : pieces_) {
        if (!piece.child) continue;
        auto* effect = dynamic_cast<RiseEffect*>(piece.child->graphicsEffect());
        if (resting) {
            if (effect) piece.child->setGraphicsEffect(nullptr);
            continue;
        }
        const double t = std::clamp(piece.progress(v), 0.0, 1.0);
        if (!effect) {
            effect = new RiseEffect(piece.child);
            piece.child->setGraphicsEffect(effect);
        }
        effect->set(t, (1 - t) * piece.by);
    }
    for (auto& w : watched_)
        if (w) w->update();
}

double Timeline::shownOf(const QWidget* child) {
    auto* effect = child ? dynamic_cast<const RiseEffect*>(child->graphicsEffect()) : nullptr;
    return effect ? effect->shown() : 1.0;
}

double Timeline::shiftOf(const QWidget* child) {
    auto* effect = child ? dynamic_cast<const RiseEffect*>(child->graphicsEffect()) : nullptr;
    return effect ? effect->shift() : 0.0;
}

Timeline::Progress between(double begin, double end) {
    return [begin, end](double v) { return motion::interval(begin, end, motion::easeOutCubic, v); };
}

Timeline::Progress fadeAt(double ms, double total) {
    return [ms, total](double v) { return motion::easeOutCubic(std::clamp((v * total - ms) / 650.0, 0.0, 1.0)); };
}

}  // namespace zenfa::onboard
