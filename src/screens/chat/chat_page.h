// The one-to-one conversation page: the head with the peer's name, the
// request card while the user's request waits, the thread, the send status
// line and the bar under it (the composer, or the bar of a request to
// answer, a request that waits or a blocked contact). The page draws its
// `ChatState` and hands it the user's actions; it owns the two timers that
// run while it is shown (the 1 s look for new rows, the 30 s retry tick).
#pragma once

#include <functional>
#include <memory>

#include <QTimer>
#include <QWidget>

#include "app/chat/chat_state.h"

class QHBoxLayout;
class QLabel;
class QUrl;
class QVBoxLayout;

namespace zenfa {

class AppState;
class ChatWallView;
class ComposerPreview;
class ComposerToast;
class ComposerToastLine;
class Composer;
class EarlierChip;
class EarlierRoomDriver;
class MessageList;
class QuoteLookup;
class ReplyQuoteBar;
class SayHiCard;
class RequestBanner;
class KeyChangedBanner;
class AckLostLine;
class IntroBanner;
class SearchHead;
namespace kit {
class ChatRoundButton;
class ComposerField;
class DevNote;
class KitText;
class StrokeIcon;
class NoticeBanner;
class DeskMenu;
class SelectBar;
class SendMicButton;
class VeskSheet;
}  // namespace kit

class ChatPage : public QWidget {
    Q_OBJECT
public:
    ChatPage(ChatOpen open, ChatHooks hooks, QWidget* parent = nullptr);
    ~ChatPage() override;

    ChatState& state() { return *state_; }
    MessageList& thread() { return *list_; }
    kit::ComposerField& composer() { return *field_; }
    kit::SendMicButton& sendButton() { return *sendButton_; }
    kit::ChatRoundButton& attachButton() { return *attach_; }
    Composer& composerBar() { return *composerW_; }
    // The strip of the row being replied to, while it shows.
    ReplyQuoteBar* replyBar() const { return replyBar_; }
    // The say-hi card over an empty new chat, while it shows.
    SayHiCard* sayHiCard() const { return sayHi_; }
    EarlierChip& earlierChip() { return *earlierChip_; }
    ComposerToastLine& toastLine() { return *toastLine_; }
    ComposerToast& composerToast() { return *composerToast_; }
    QuoteLookup& quotes() { return *quotes_; }
    ComposerPreview& linkPreview() { return *preview_; }
    // The empty chat shows the say-hi card.
    bool sayHiHolds() const;
    // Follows the application state's changes.
    void listenTo(AppState& state);

    SearchHead& searchHead() { return *searchHead_; }
    kit::ChatRoundButton& pinsButton() { return *pinsButton_; }
    // The message menu of a row at a global spot; the open menu, if any.
    kit::DeskMenu* openMessageMenu(MsgRef row, QPoint globalSpot);
    kit::DeskMenu* messageMenu() const { return menu_; }
    kit::VeskSheet* openPinsSheet();
    // The menu of the whole chat, under the head's menu button.
    kit::DeskMenu* openChatMenu();
    void openSearch();
    void closeSearch();
    // The bar over the thread while messages are picked, and its actions.
    kit::SelectBar& selectBar() { return *selectBar_; }
    void copyPicked();
    QCoro::Task<> forwardPicked();
    // Opens a stub's web link or place outside the program; a toast when
    // nothing on the computer opens it. Only web and geo links are opened.
    void openOutside(const QString& address);
    // What opens addresses outside (the system's opener unless a test sets one).
    static std::function<bool(const QUrl&)>& outsideOpener();

    // The bar under the thread ("bar_wait", "bar_blocked", "bar_request",
    // "bar_locked" or "bar_composer") and the widget that shows it.
    QString bottomBarKey() const;
    QWidget* bottomBar() const { return bottom_; }
    // The request card over the thread, while it shows.
    RequestBanner* requestBanner() const { return banner_; }
    // The key-changed banner, the lost-accept line and the intro card, while they show.
    KeyChangedBanner* keyBanner() const { return keyBanner_; }
    AckLostLine* ackLine() const { return ackLine_; }
    IntroBanner* introBanner() const { return intro_; }
    // The scam-shield note under the thread, while it shows.
    QWidget* shieldNote() const { return shieldNote_; }
    // The head's line of how messages travel, and whether it shows the screenshot mark.
    QString routeText() const;
    bool shotsMarkShown() const;
    // The chat's backdrop behind the thread.
    ChatWallView& backdrop() { return *wall_; }
    // Reads the chat's wallpaper again (at the start and when wallpapers change).
    QCoro::Task<> loadWall();
    // Opens the safety-number screen over the page; when it closes the
    // chat's key state is read again.
    QWidget* openKeyVerification();
    QWidget* keyVerification() const { return verification_; }
    // The developer chat: the notice of a failed start and the choice note
    // above the composer, and the notice of the developer's new key over the
    // thread, while they show.
    kit::NoticeBanner* devNotice() const { return devNotice_; }
    kit::DevNote* devNote() const { return devNote_; }
    kit::NoticeBanner* devKeyNotice() const { return devKeyNotice_; }
    // Below this usable height the request card is drawn compact.
    static constexpr int kShortPage = 480;

signals:
    // Escape with nothing left to close, or the back button.
    void backAsked();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void redraw();
    // Puts the bar the chat's state picks under the thread, and the request
    // card over it; each is made anew only when what it shows changes.
    void placeBars();
    void placeBanner();
    void placeKeyViews();
    // Asks before taking the peer's new key.
    void askNewKey();
    void readMarksFollow();
    void sendNow();
    // The page's own parts over the thread and above the composer.
    void drawExtras();
    void placeOverlays();
    void wave();
    void showPreviewStrip();
    bool eventFilter(QObject* watched, QEvent* e) override;
    QCoro::Task<> askPin(MsgRef row);
    void askEdit(MsgRef row);
    void askUnsend(MsgRef row);
    QCoro::Task<> askNote();
    void askClear();
    void askBlock();
    void makeSelectBar();
    void makeBackdrop();
    void placeShieldNote();
    void placeDevViews();
    // The head's face and title: the name (with the verified shield), the
    // peer id under a nickname, and how messages travel.
    void makeHeadTitle(QHBoxLayout* row);
    void drawHead();
    QWidget* makeDevStopBar();
    kit::NoticeBanner* makeDevKeyNotice();
    // The select bar stands in for the head (and the find head) while picking.
    void placeSelectBar();

    std::unique_ptr<ChatState> state_;
    QWidget* head_ = nullptr;
    SearchHead* searchHead_ = nullptr;
    kit::SelectBar* selectBar_ = nullptr;
    kit::ChatRoundButton* pinsButton_ = nullptr;
    kit::ChatRoundButton* menuButton_ = nullptr;
    QLabel* pinCount_ = nullptr;
    kit::DeskMenu* menu_ = nullptr;
    QTimer queryTimer_;
    QLabel* name_ = nullptr;
    kit::KitText *idLine_ = nullptr, *routeLine_ = nullptr;
    kit::StrokeIcon *verifiedMark_ = nullptr, *routeMark_ = nullptr, *shotsMark_ = nullptr;
    QLabel* status_ = nullptr;
    ReplyQuoteBar* replyBar_ = nullptr;
    QVBoxLayout* replySlot_ = nullptr;
    Composer* composerW_ = nullptr;
    SayHiCard* sayHi_ = nullptr;
    EarlierChip* earlierChip_ = nullptr;
    std::unique_ptr<EarlierRoomDriver> room_;
    ComposerToastLine* toastLine_ = nullptr;
    ComposerToast* composerToast_ = nullptr;
    QuoteLookup* quotes_ = nullptr;
    ComposerPreview* preview_ = nullptr;
    MessageList* list_ = nullptr;
    kit::ComposerField* field_ = nullptr;
    kit::SendMicButton* sendButton_ = nullptr;
    kit::ChatRoundButton* attach_ = nullptr;
    QWidget* composerBar_ = nullptr;
    QWidget* bottom_ = nullptr;
    std::optional<ChatBar> shownBar_;
    QVBoxLayout* bottomSlot_ = nullptr;
    QVBoxLayout* bannerSlot_ = nullptr;
    RequestBanner* banner_ = nullptr;
    KeyChangedBanner* keyBanner_ = nullptr;
    AckLostLine* ackLine_ = nullptr;
    IntroBanner* intro_ = nullptr;
    QWidget* shieldNote_ = nullptr;
    QVBoxLayout* devSlot_ = nullptr;
    kit::NoticeBanner* devNotice_ = nullptr;
    kit::NoticeBanner* devKeyNotice_ = nullptr;
    kit::DevNote* devNote_ = nullptr;
    QString devNoticeShown_;
    std::optional<std::pair<bool, bool>> devNoteShown_;
    ChatWallView* wall_ = nullptr;
    QWidget* verification_ = nullptr;
    std::optional<std::int64_t> shownHeldLine_;
    QTimer inbox_, retries_;
};

// The page for a chat over the running application state; the chat list's
// `openChatAt` door hands its values here.
QWidget* makeChatPage(AppState& state, ChatOpen open, QWidget* parent = nullptr);
// Hands the chat list's door the one-to-one pages over `state`.
void useChatPages(AppState& state);

}  // namespace zenfa
