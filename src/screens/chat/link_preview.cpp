#include "screens/chat/link_preview.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QTextDocumentFragment>
#include <QUrl>

#include "app/chat/chat_msg.h"
#include "app/db/rows/row_text.h"
#include "app/engine/vesk_engine.h"
#include "l10n/l10n.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

const QStringList& linkIcon() {
    static const QStringList l{"M10 14a4.5 4.5 0 0 0 6.4 0l3-3a4.5 4.5 0 0 0-6.4-6.4l-1.2 1.2",
                               "M14 10a4.5 4.5 0 0 0-6.4 0l-3 3a4.5 4.5 0 0 0 6.4 6.4l1.2-1.2"};
    return l;
}
const QStringList& hourglassIcon() {
    static const QStringList l{"M7 3h10", "M7 21h10", "M8 3c0 4 8 5 8 9s-8 5-8 9", "M16 3c0 4-8 5-8 9s8 5 8 9"};
    return l;
}

// White space runs folded to one space, the ends trimmed.
QString folded(const QString& s) { return s.simplified(); }

// The pill that offers a fetch, and shows it running.
class StripPill : public kit::PressScale {
public:
    explicit StripPill(QWidget* parent) : PressScale(parent) {
        setScaleFactor(0.95);
        setLabel(q(l10n().previewStripAddPreview()));
        setFixedSize(sizeHint());
    }
    void setFetching(bool on) {
        fetching_ = on;
        setFixedSize(sizeHint());
        update();
    }
    QSize sizeHint() const override {
        return {int(std::ceil(10 + 13 + 6 + kit::textWidth(text(), font()) + 12)), 26};
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        const double r = box.height() / 2;
        p.setPen(QPen(kit::withOpacity(VeskColors::amber(), 0.35), 0.5));
        p.setBrush(VeskColors::amberSoft());
        p.drawRoundedRect(box, r, r);
        kit::paintStrokeIcon(p, QRectF(10, (height() - 13) / 2.0, 13, 13), fetching_ ? hourglassIcon() : linkIcon(),
                             VeskColors::amber(), 2);
        kit::drawText(p, QRectF(29, 0, width() - 29 - 8, height()), text(), font(), VeskColors::amberText(),
                      Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    QString text() const {
        return q(fetching_ ? l10n().previewStripFetchingOverTor() : l10n().previewStripAddPreview());
    }
    static QFont font() { return kit::monoFont(10.5, 600); }
    bool fetching_ = false;
};

class StripCross : public kit::PressScale {
public:
    explicit StripCross(QWidget* parent) : PressScale(parent) {
        setScaleFactor(0.95);
        setCircular(true);
        setLabel(q(l10n().previewStripDropThePreview()));
        setFixedSize(24, 24);
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        kit::paintStrokeIcon(p, QRectF(4, 4, 16, 16), kit::icons::close(), VeskColors::text2(), 2);
    }
};

constexpr int kSide = 16, kTop = 6, kCardHeight = 48;

}  // namespace

std::optional<std::string> titleFromHtml(std::string_view html) {
    // Only the head matters; a page may be large.
    const QString page = QString::fromUtf8(html.data(), qsizetype(std::min<std::size_t>(html.size(), 512 * 1024)));
    const qsizetype open = page.indexOf(QStringLiteral("<title"), 0, Qt::CaseInsensitive);
    if (open < 0) return std::nullopt;
    const qsizetype start = page.indexOf(u'>', open);
    if (start < 0) return std::nullopt;
    const qsizetype end = page.indexOf(QStringLiteral("</title"), start, Qt::CaseInsensitive);
    if (end < 0) return std::nullopt;
    // Entities read as text; tags inside the title are not kept.
    const QString raw = page.mid(start + 1, end - start - 1);
    const QString text = folded(QTextDocumentFragment::fromHtml(raw).toPlainText());
    return text.toStdString();
}

PreviewMap senderPreview(const std::string& url, const std::string& title) {
    QString t = folded(q(title));
    const QList<uint> points = t.toUcs4();
    if (std::size_t(points.size()) > kPreviewTitleMax)
        t = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), qsizetype(kPreviewTitleMax));
    return {{"url", url}, {"title", t.trimmed().toStdString()}, {"by", "sender"}};
}

std::string domainOf(const std::string& url) {
    const QUrl u(q(url));
    QString host = u.isValid() ? u.host() : QString();
    if (host.isEmpty()) return trimmed(url);
    if (host.startsWith(QStringLiteral("www."))) host = host.mid(4);
    return host.toStdString();
}

std::optional<std::string> firstWebUrl(std::string_view text) {
    const auto url = firstUrl(text);
    if (!url) return std::nullopt;
    if (url->starts_with("https://") || url->starts_with("http://")) return url;
    return std::nullopt;
}

std::optional<PreviewMap> previewForSend(std::string_view text, const std::optional<PreviewMap>& composerPreview) {
    if (!composerPreview) return std::nullopt;
    const auto first = firstUrl(text);
    const auto it = composerPreview->find("url");
    if (!first || it == composerPreview->end() || it->second != *first) return std::nullopt;
    return composerPreview;
}

std::optional<PreviewMap> linkPreviewOf(const ChatMsg& row) {
    return previewForSend(row.plaintext, row.preview);
}

bool plainLinks(bool isDev, bool engaged, std::int64_t fromCount, bool accepted) {
    if (isDev) return false;
    if (!engaged && fromCount == 0) return true;
    return fromCount > 0 && !accepted;
}

// ---- the strip ----------------------------------------------------------------

PreviewStrip::PreviewStrip(QWidget* parent) : QWidget(parent) {
    pill_ = new StripPill(this);
    pill_->setTap([this] {
        if (!fetching_) emit addAsked();
    });
    pill_->hide();
    drop_ = new StripCross(this);
    drop_->setTap([this] { emit dropAsked(); });
    drop_->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
}

void PreviewStrip::setLink(std::optional<std::string> url, std::optional<PreviewMap> preview, bool fetching) {
    url_ = std::move(url);
    preview_ = std::move(preview);
    fetching_ = fetching;
    static_cast<StripPill*>(pill_)->setFetching(fetching);
    pill_->setEnabled(!fetching);
    pill_->setVisible(url_ && !preview_);
    drop_->setVisible(bool(preview_));
    setFixedHeight(sizeHint().height());
    place();
    update();
}

QSize PreviewStrip::sizeHint() const {
    if (preview_) return {200, kTop + kCardHeight};
    if (url_) return {200, kTop + 26};
    return {200, 0};
}

void PreviewStrip::resizeEvent(QResizeEvent*) { place(); }

void PreviewStrip::place() {
    pill_->move(kSide, kTop);
    drop_->move(width() - kSide - 12 - drop_->width(), kTop + (kCardHeight - drop_->height()) / 2);
}

void PreviewStrip::paintEvent(QPaintEvent*) {
    if (!preview_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(kSide, kTop, width() - 2 * kSide, kCardHeight).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(VeskColors::line(), 0.5));
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(card, 12, 12);
    kit::paintStrokeIcon(p, QRectF(card.left() + 12, card.center().y() - 7, 14, 14), linkIcon(), VeskColors::amber(),
                         2);
    const auto title = preview_->find("title");
    const auto url = preview_->find("url");
    const double x = card.left() + 12 + 14 + 8;
    const double w = card.right() - 12 - 24 - 8 - x;
    kit::drawText(p, QRectF(x, card.top() + 8, w, 18), title == preview_->end() ? QString() : q(title->second),
                  kit::sansFont(12.5, 600), VeskColors::text(), Qt::AlignLeft | Qt::AlignVCenter);
    const std::string domain = url == preview_->end() ? std::string() : domainOf(url->second);
    kit::drawText(p, QRectF(x, card.top() + 26, w, 14), q(l10n().previewStripFetchedOverTor(domain)),
                  kit::monoFont(9.5), VeskColors::text2(), Qt::AlignLeft | Qt::AlignVCenter);
}

// ---- the fetch ------------------------------------------------------------------

PreviewFetch& chatPreviewFetch() {
    // Strict: over Tor or not at all, on a worker of the engine.
    static PreviewFetch fetch = [](std::string url) { return VeskEngine::instance().torStrictGetOnIsolate(std::move(url)); };
    return fetch;
}

ComposerPreview::ComposerPreview(PreviewFetch fetch, QObject* parent) : QObject(parent), fetch_(std::move(fetch)) {}

ComposerPreview::~ComposerPreview() { *alive_ = false; }

void ComposerPreview::drop() {
    if (!preview_) return;
    preview_.reset();
    emit changed();
}

QCoro::Task<> ComposerPreview::add(std::string text, Gate gate) {
    const auto url = firstWebUrl(text);
    if (!url || fetching_ || gate.quiet || gate.everydayHeld || gate.plainLinks || !fetch_) co_return;
    auto alive = alive_;
    fetching_ = true;
    emit changed();
    std::optional<std::string> title;
    std::string answer;
    bool threw = false;
    try {
        auto fetching = fetch_(*url);
        answer = co_await std::move(fetching);
        if (!answer.starts_with("error:")) title = titleFromHtml(answer);
    } catch (const std::exception&) {
        threw = true;
    }
    if (!*alive) co_return;
    fetching_ = false;
    if (threw) {
        emit toast(q(l10n().chatCouldnTFetchIt()));
        emit changed();
        co_return;
    }
    if (!title || trimmed(*title).empty()) {
        if (answer.starts_with("error: tor")) emit toast(q(l10n().chatTorIsNotUp()));
        else if (answer.starts_with("error:")) emit toast(q(l10n().chatCouldnTReachIt()));
        else emit toast(q(l10n().chatNoTitleCameBack()));
        emit changed();
        co_return;
    }
    kit::haptic(kit::Haptic::selectionClick);
    preview_ = senderPreview(*url, *title);
    emit changed();
}

}  // namespace zenfa
