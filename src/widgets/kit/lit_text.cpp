#include "widgets/kit/lit_text.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

namespace zenfa::kit {

namespace {

bool isCjk(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF);
}

// Marks and direction controls take no place in folded text.
bool dropped(char32_t c) {
    const auto cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing ||
           (c >= 0x200C && c <= 0x200F) || (c >= 0x2066 && c <= 0x2069) || c == 0x0640;
}

// One code point folded as the search index folds it: compatibility
// decomposition, marks dropped, case folded.
QString foldOne(char32_t c) {
    if (dropped(c)) return {};
    if (c == 0x00DF || c == 0x1E9E) return QStringLiteral("ss");
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QString out;
    for (char32_t d : decomposed.toUcs4())
        if (!dropped(d)) out += QString::fromUcs4(&d, 1).toCaseFolded();
    return out;
}

bool wordy(char32_t c) {
    if (isCjk(c) || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) return true;
    if (c < 0x80) return false;
    if ((c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF0F)) return false;
    switch (c) {
    case 0x060C: case 0x061B: case 0x061F: case 0x066A: case 0x066B: case 0x066C: case 0x06D4: return false;
    default: return true;
    }
}

template <typename F>
void eachCodePoint(const QString& text, F&& f) {
    for (int i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        int n = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            n = 2;
        }
        f(c, i, n);
        i += n;
    }
}

// The ranges a painter may light: in order, none overlapping, all inside the text.
std::vector<LitRange> litSpans(const QString& text, const std::vector<LitRange>& ranges) {
    std::vector<LitRange> spans;
    int end = 0;
    for (const LitRange& r : ranges) {
        if (r.first < end || r.second > text.size() || r.second <= r.first) continue;
        spans.push_back(r);
        end = r.second;
    }
    return spans;
}

QList<QTextLayout::FormatRange> formatsOf(const std::vector<LitRange>& spans, const LitStyle& style, int from = 0,
                                          int to = 1 << 30) {
    QList<QTextLayout::FormatRange> formats;
    for (const LitRange& r : spans) {
        const int s = std::max(r.first, from), e = std::min(r.second, to);
        if (e <= s) continue;
        QTextLayout::FormatRange f;
        f.start = s - from;
        f.length = e - s;
        QFont bold = style.font;
        bold.setWeight(QFont::Bold);
        f.format.setFont(bold);
        f.format.setForeground(style.lit);
        formats.push_back(f);
    }
    return formats;
}

QTextOption optionOf(const LitStyle& style, bool wrap) {
    QTextOption o;
    o.setTextDirection(style.dir);
    o.setAlignment(style.around.value_or(style.dir) == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    o.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    return o;
}

// The laid lines of the text at `width`, the last one cut with "…" when more would follow.
struct LitLayout {
    std::unique_ptr<QTextLayout> body, last;  // `last` replaces the body's last kept line when cut
    int lines = 0;
    double lineH = 0;
};

LitLayout layOut(const QString& text, const std::vector<LitRange>& ranges, const LitStyle& style, double width) {
    LitLayout l;
    l.lineH = QFontMetricsF(style.font).height();
    const auto spans = litSpans(text, ranges);
    const int most = std::max(1, style.maxLines);
    l.body = std::make_unique<QTextLayout>(text, style.font);
    l.body->setTextOption(optionOf(style, most > 1));
    l.body->setFormats(formatsOf(spans, style));
    l.body->beginLayout();
    std::vector<int> starts;
    bool more = false;
    for (;;) {
        QTextLine line = l.body->createLine();
        if (!line.isValid()) break;
        if (int(starts.size()) == most) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        starts.push_back(line.textStart());
    }
    l.body->endLayout();
    l.lines = std::max<int>(1, int(starts.size()));
    const bool tooWide = most == 1 && l.body->lineCount() > 0 && l.body->lineAt(0).naturalTextWidth() > width + 0.5;
    if ((!more && !tooWide) || starts.empty()) return l;
    // The last kept line runs on: it is laid as one line and cut to fit "…".
    const int from = starts.back();
    const QString rest = text.mid(from);
    const double ellipsis = QFontMetricsF(style.font).horizontalAdvance(QString(QChar(0x2026)));
    QTextLayout probe(rest, style.font);
    QTextOption flat = optionOf(style, false);
    flat.setAlignment(Qt::AlignLeft);  // measured from the left edge
    probe.setTextOption(flat);
    probe.setFormats(formatsOf(spans, style, from));
    probe.beginLayout();
    QTextLine pl = probe.createLine();
    pl.setLineWidth(1e6);
    probe.endLayout();
    int cut = rest.size();
    if (pl.naturalTextWidth() > width) {
        const double room = std::max(0.0, width - ellipsis);
        cut = style.dir == Qt::RightToLeft ? pl.xToCursor(pl.naturalTextWidth() - room) : pl.xToCursor(room);
        cut = std::clamp(cut, 0, int(rest.size()));
        while (cut > 0 && rest[cut - 1].isSpace()) --cut;
    } else if (!more) {
        return l;
    }
    const QString shown = rest.left(cut) + QChar(0x2026);
    l.last = std::make_unique<QTextLayout>(shown, style.font);
    l.last->setTextOption(optionOf(style, false));
    l.last->setFormats(formatsOf(spans, style, from, from + cut));
    l.last->beginLayout();
    QTextLine ll = l.last->createLine();
    ll.setLineWidth(width);
    l.last->endLayout();
    return l;
}

}  // namespace

std::vector<QString> litTerms(const QString& query) {
    std::vector<QString> terms;
    for (const QString& word : query.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        QString plain, cjk;
        auto close = [&terms](QString& run) {
            if (!run.isEmpty()) terms.push_back(run);
            run.clear();
        };
        eachCodePoint(word, [&](char32_t c, int, int) {
            const QString f = foldOne(c);
            if (f.isEmpty()) return;
            if (isCjk(c)) {
                close(plain);
                cjk += f;
            } else {
                close(cjk);
                plain += f;
            }
        });
        close(plain);
        close(cjk);
    }
    std::vector<QString> kept;
    for (const QString& t : terms) {
        bool any = false;
        eachCodePoint(t, [&](char32_t c, int, int) { any = any || wordy(c); });
        if (any) kept.push_back(t);
    }
    return kept;
}

std::vector<LitRange> matchRanges(const QString& text, const QString& query) {
    const auto terms = litTerms(query);
    if (terms.empty() || text.isEmpty()) return {};
    QString folded;
    std::vector<int> at;  // one entry per folded unit, then the text's length
    eachCodePoint(text, [&](char32_t c, int pos, int) {
        const QString f = foldOne(c);
        folded += f;
        at.insert(at.end(), std::size_t(f.size()), pos);
    });
    at.push_back(int(text.size()));
    std::vector<LitRange> found;
    for (const QString& term : terms) {
        for (qsizetype b = folded.indexOf(term); b >= 0; b = folded.indexOf(term, b + term.size())) {
            const int start = at[std::size_t(b)];
            const int e = at[std::size_t(b + term.size())];
            found.push_back({start, e > start ? e : start + 1});
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<LitRange> merged;
    for (const LitRange& r : found) {
        if (!merged.empty() && r.first <= merged.back().second) merged.back().second = std::max(merged.back().second, r.second);
        else merged.push_back(r);
    }
    return merged;
}

Snippet snippet(const QString& text0, const std::vector<LitRange>& ranges) {
    constexpr int kWindow = 140;
    QString text = text0;
    text.replace(QChar('\n'), QChar(' '));
    Snippet out;
    if (text.size() > kWindow && !ranges.empty()) {
        const int first = ranges.front().first;
        int a = std::max(0, first - 28);
        if (a > 0) {
            const int blank = int(text.indexOf(QChar(' '), a));
            if (blank >= 0 && blank < first) a = blank + 1;
        }
        const int b = std::min<int>(a + kWindow, int(text.size()));
        const int lead = a > 0 ? 1 : 0;
        out.text = (a > 0 ? QString(QChar(0x2026)) : QString()) + text.mid(a, b - a) +
                   (b < text.size() ? QString(QChar(0x2026)) : QString());
        for (const LitRange& r : ranges)
            if (r.first >= a && r.first < b) out.ranges.push_back({r.first - a + lead, std::min(r.second, b) - a + lead});
        return out;
    }
    out.text = text.size() > kWindow ? text.left(kWindow) + QChar(0x2026) : text;
    for (const LitRange& r : ranges)
        if (r.first < kWindow) out.ranges.push_back({r.first, std::min(r.second, kWindow)});
    return out;
}

double paintLitText(QPainter& p, const QRectF& box, const QString& text, const std::vector<LitRange>& ranges,
                    const LitStyle& style) {
    const LitLayout l = layOut(text, ranges, style, box.width());
    p.save();
    p.setPen(style.plain);
    const int kept = l.lines - (l.last ? 1 : 0);
    for (int i = 0; i < kept && i < l.body->lineCount(); ++i) {
        QTextLine line = l.body->lineAt(i);
        line.setPosition(QPointF(0, i * l.lineH));
        line.draw(&p, box.topLeft());
    }
    if (l.last) {
        QTextLine line = l.last->lineAt(0);
        line.setPosition(QPointF(0, kept * l.lineH));
        line.draw(&p, box.topLeft());
    }
    p.restore();
    return l.lines * l.lineH;
}

double litTextHeight(const QString& text, const LitStyle& style, double width) {
    return layOut(text, {}, style, width).lines * QFontMetricsF(style.font).height();
}

}  // namespace zenfa::kit
