// The page with every way to be added: the own face, id words and handle,
// then three cards of which one at a time unfolds: they are here (the QR
// code of the own invite, a pair code), they are elsewhere (the invite link
// to copy), and the user knows their handle (look it up and add them); last
// the row that leads to the public handle.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <QCoroTask>

#include "screens/identity/page_frame.h"

namespace zenfa {

namespace kit {
class CopiedMark;
class HandleField;
class QrCode;
class VeskPrimaryButton;
}  // namespace kit

class MyZenfaWayCard;

class MyZenfaScreen : public IdentityPage {
public:
    struct Sources {
        std::function<std::string()> id;    // three words, or ""
        std::function<std::string()> link;  // the own invite link, "" while absent
        std::function<std::optional<std::string>()> handle;
        std::function<std::optional<long long>()> avatar;
        // The text of the QR code ("" or unset: the link) and the relay web
        // host of the link's web form (unset: the program's setting).
        std::function<std::string()> qr;
        std::function<std::string()> webHost;
        // Calls `changed`, for as long as the page lives, whenever the link
        // may have changed (the invite is often made after the page opens).
        std::function<void(QObject* page, std::function<void()> changed)> watch;
        // Adds the person who holds a handle ("@" and the handle): the result
        // text to show and whether a contact was added; unset: the program's
        // link handling.
        std::function<QCoro::Task<std::pair<std::string, bool>>(std::string handle)> findHandle;
        // The public handle page and the pair-code page; unset: not offered.
        std::function<void()> openHandle, openPairCode;
        // The pair-code panel in its inline form; unset: none.
        std::function<QWidget*()> pairPanel;
    };
    enum class Way { none, here, away, handle };

    MyZenfaScreen(Sources sources, std::function<void()> close, QWidget* parent = nullptr);
    ~MyZenfaScreen() override;

    // Reads the link again (it may have become ready).
    void refresh();
    const std::string& shownLink() const { return link_; }
    kit::QrCode* qr() const { return qr_; }
    int linkCopies() const { return copies_; }
    int handleCopies() const { return handleCopies_; }
    // Copies the web form of the link when it has one, else the link.
    void copyLink();
    std::string copiedText() const;

    // Unfolds a card, or folds it when it is the open one.
    void toggle(Way way);
    Way openWay() const { return open_; }
    bool looking() const { return looking_; }
    QCoro::Task<void> findHandle();

    // The side inset of the column at a page width.
    static int insetFor(int width, bool desk);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* hereBody();
    QWidget* awayBody();
    QWidget* handleBody();
    QWidget* handleRow();
    void copyHandle();

    Sources sources_;
    std::string link_;
    std::string qrText_;
    bool shownOnce_ = false;
    Way open_ = Way::none;
    kit::QrCode* qr_ = nullptr;
    kit::VeskPrimaryButton* copy_ = nullptr;
    class LinkBox* box_ = nullptr;
    kit::CopiedMark* linkMark_ = nullptr;
    kit::CopiedMark* handleMark_ = nullptr;
    kit::HandleField* handleInput_ = nullptr;
    kit::VeskPrimaryButton* find_ = nullptr;
    MyZenfaWayCard* here_ = nullptr;
    MyZenfaWayCard* away_ = nullptr;
    MyZenfaWayCard* handle_ = nullptr;
    QWidget* column_ = nullptr;
    int copies_ = 0, handleCopies_ = 0;
    bool looking_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zenfa
