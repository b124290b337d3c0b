// The one sheet where the user picks the chat that something goes to (shared
// words and files, forwards, a tool's attachment): the contacts that are not
// blocked with the developer chat in its place among them, and the words
// about to go on a card at the top. And its two companions for shared words:
// the page of a chat with the words in its composer, and landing the words
// in the chat that is open on top or opening it.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>
#include <QWidget>

#include "app/db/vesk_db.h"
#include "app/session/chat_lines.h"
#include "screens/home/chat_order.h"

namespace zenfa::home {

// What the picker asks of parts that live elsewhere. Unset: no key held
// back, a held key never confirmed, the state's contact lines, no voice
// note recording, no open chat taking words.
struct PickHooks {
    std::function<QCoro::Task<std::set<std::string>>()> keysHeld;
    std::function<QCoro::Task<bool>(QWidget* context, std::string peer, std::string name)> keyHeldAsk;
    std::function<std::vector<ContactPreview>()> lines;
    std::function<QCoro::Task<std::optional<RowMap>>(std::string peer)> contact;
    std::function<QCoro::Task<>()> voiceNotesDone;
    // True when an open conversation of the chat, on top of its navigator, took the words.
    std::function<bool(QWidget* context, const std::string& chat, const std::string& words)> landInOpenChat;
};
PickHooks& pickHooks();

// The rows of the sheet: the contact lines that are not blocked in their
// order, with the developer chat's id at its slot (pinned: first; else
// before the first unpinned line older than it; else last).
std::vector<std::string> pickRows(const std::vector<ContactPreview>& lines, const std::optional<DevLine>& dev);

// A card with a 2-pixel accent bar along its start edge and the words, at
// most 3 lines, in the direction of their script.
class WordsCard : public QWidget {
public:
    explicit WordsCard(const QString& words, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString words_;
    Qt::LayoutDirection dir_;
};

// The chosen chat id, or none (dismissed, a held key not confirmed, the
// asking view gone). `onSheet` gets the sheet each time it is built.
QCoro::Task<std::optional<std::string>> pickWordsChat(QWidget* context, QString emptyText, QString title,
                                                      std::optional<DevLine> dev,
                                                      std::function<void(QWidget* sheet)> onSheet = {},
                                                      std::optional<QString> words = std::nullopt);

// The page of a one-to-one or developer chat with `words` in its composer;
// null when the chat has no contact row (groups included).
QCoro::Task<QWidget*> wordsRoute(std::string chatId, std::string words);

// Puts `words` into that chat's composer, opening the chat when it is not open on top.
QCoro::Task<> landWords(QWidget* context, std::string chatId, std::string words);

}  // namespace zenfa::home
