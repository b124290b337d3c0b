// Replies of the one-to-one page: the strip above the composer that shows
// the row being answered, and the lookup of the rows that other rows quote
// (from the held rows, a small cache, or one read of the database per uid).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <QObject>
#include <QWidget>

#include "app/chat/chat_msg.h"

namespace zenfa {

class ChatState;
class Session;
namespace kit {
class ChatRoundButton;
}

class ReplyQuoteBar : public QWidget {
public:
    static constexpr int kHeight = 50;
    ReplyQuoteBar(MsgRef quoted, std::function<void()> onClose, QWidget* parent = nullptr);
    const MsgRef& quoted() const { return quoted_; }
    // "Replying to yourself" or "Replying to them".
    QString label() const;
    // The quoted text, or the sticker line.
    QString line() const;
    kit::ChatRoundButton& closeButton() { return *close_; }
    QSize sizeHint() const override { return {300, kHeight}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    MsgRef quoted_;
    kit::ChatRoundButton* close_ = nullptr;
};

// The quoted rows of one open chat. A row whose burn moment passed, or that
// the database does not hold, is gone: it is not read again until `forget`
// (the next full load of the thread).
class QuoteLookup : public QObject {
    Q_OBJECT
public:
    using Held = std::function<MsgRef(const std::string& uid)>;
    using View = std::function<std::shared_ptr<const Session>()>;
    QuoteLookup(std::string peerId, Held held, View view, QObject* parent = nullptr);
    ~QuoteLookup() override;

    // The quoted row, or none while it is being read or when it is gone.
    MsgRef quoteOf(const std::string& uid);
    bool gone(const std::string& uid) const { return gone_.contains(uid); }
    // Reads started since the lookup was made.
    int reads() const { return reads_; }
    void forget();

signals:
    // A read ended: draw the quoting rows again.
    void changed();

private:
    void read(std::string uid);

    std::string peer_;
    Held held_;
    View view_;
    std::map<std::string, MsgRef> cache_;
    std::set<std::string> gone_;
    int reads_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zenfa
