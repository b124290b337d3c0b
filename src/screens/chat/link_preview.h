// Link previews of the composer: the title of the first web link of the
// text, fetched over Tor only when the user asks and only in chats whose
// links are not kept plain; the strip above the composer that offers the
// fetch, shows it running and then shows the preview with a button to drop
// it; and the rules that match a preview to the text it goes with.
//
// A receiving device never fetches anything: a preview travels with the
// message. The fetch itself is a seam (`PreviewFetch`) so that the page can
// hand it the engine's strict Tor request, which never leaves in the clear.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QCoroTask>
#include <QObject>
#include <QWidget>

namespace zenfa {

struct ChatMsg;
namespace kit {
class PressScale;
}

// "url", "title" and "by" ("sender": the sender's device fetched it).
using PreviewMap = std::map<std::string, std::string>;

inline constexpr std::size_t kPreviewTitleMax = 120;

// The text of the page's <title>, entities read and white space folded;
// none when the page has none.
std::optional<std::string> titleFromHtml(std::string_view html);
// The preview a sender attaches: the title folded and cut to 120 characters.
PreviewMap senderPreview(const std::string& url, const std::string& title);
// The host of a link ("www." kept off), else the trimmed link itself.
std::string domainOf(const std::string& url);
// The first http or https link of a text; other schemes are never fetched.
std::optional<std::string> firstWebUrl(std::string_view text);
// The preview a send carries: the composer's preview when its "url" is the
// first link of the text being sent, else none.
std::optional<PreviewMap> previewForSend(std::string_view text, const std::optional<PreviewMap>& composerPreview);
// A row's preview when it still belongs to the row's first link.
std::optional<PreviewMap> linkPreviewOf(const ChatMsg& row);
// Links stay plain (no preview) in chats with strangers: never in the
// developer chat; always while the peer has neither engaged nor written, and
// while a peer who wrote is not accepted.
bool plainLinks(bool isDev, bool engaged, std::int64_t fromCount, bool accepted);

// The strip above the composer.
class PreviewStrip : public QWidget {
    Q_OBJECT
public:
    explicit PreviewStrip(QWidget* parent = nullptr);
    // The link to offer (none: nothing to offer), the fetched preview, a fetch runs.
    void setLink(std::optional<std::string> url, std::optional<PreviewMap> preview, bool fetching);
    const std::optional<std::string>& url() const { return url_; }
    const std::optional<PreviewMap>& preview() const { return preview_; }
    bool fetching() const { return fetching_; }
    // The pill ("Add preview") and the drop cross; null when not shown.
    kit::PressScale* addPill() const { return pill_; }
    kit::PressScale* dropCross() const { return drop_; }
    QSize sizeHint() const override;

signals:
    void addAsked();
    void dropAsked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();

    std::optional<std::string> url_;
    std::optional<PreviewMap> preview_;
    bool fetching_ = false;
    kit::PressScale* pill_ = nullptr;
    kit::PressScale* drop_ = nullptr;
};

// Fetches a page over Tor; answers its body, or a text that begins "error:".
using PreviewFetch = std::function<QCoro::Task<std::string>(std::string url)>;

// The fetch the pages use: the engine's strict Tor request unless replaced.
PreviewFetch& chatPreviewFetch();

// The composer's preview of one page: one fetch at a time, kept until the
// next send or a drop.
class ComposerPreview : public QObject {
    Q_OBJECT
public:
    // What may stop a fetch before it starts.
    struct Gate {
        bool quiet = false;         // the container keeps messages and sends nothing
        bool everydayHeld = false;  // outgoing traffic is held
        bool plainLinks = false;
    };
    explicit ComposerPreview(PreviewFetch fetch, QObject* parent = nullptr);
    ~ComposerPreview() override;

    const std::optional<PreviewMap>& preview() const { return preview_; }
    bool fetching() const { return fetching_; }
    // The add action of the strip for the composer's text.
    QCoro::Task<> add(std::string text, Gate gate);
    // The strip's drop, and a send that took the preview.
    void drop();

signals:
    void changed();
    void toast(const QString& text);

private:
    PreviewFetch fetch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<PreviewMap> preview_;
    bool fetching_ = false;
};

}  // namespace zenfa
