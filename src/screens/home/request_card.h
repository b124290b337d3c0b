// The card of one chat request: the requester's face and title, the
// introduced-by line and the scam-shield warning when there are any, the
// preview line, and the answers Accept, Decline and Block. A tap on the card
// opens the request.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "widgets/kit/press_scale.h"

namespace zenfa::home {

// One finding of the scam shield: its code and, for some codes, a name.
struct ShieldFlag {
    std::string code;
    std::optional<std::string> who;
    bool operator==(const ShieldFlag&) const = default;
};
// The noticed text of a finding; empty for a code without one.
std::string shieldNoticed(const ShieldFlag& flag);
// The warning line: the noticed text and the advice; empty without a noticed text.
std::string shieldLine(const ShieldFlag& flag);
// "Someone new" for a 16-hex id, else the id itself.
std::string requestTitle(const std::string& peer);
bool titleIsId(const std::string& peer);

struct RequestCardSpec {
    int position = 0;
    std::string peer;
    std::optional<std::int64_t> avatar;
    std::string line;
    std::optional<std::string> introducer;  // the introduced-by line
    std::optional<ShieldFlag> flag;
    std::function<void()> dismissShield, open, accept, decline, block;
};

class RequestCard : public kit::PressScale {
public:
    explicit RequestCard(RequestCardSpec spec, QWidget* parent = nullptr);
    const RequestCardSpec& spec() const { return s_; }
    QWidget* acceptButton() const { return accept_; }
    QWidget* declineButton() const { return decline_; }
    QWidget* blockButton() const { return block_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(380, heightForWidth(380)); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter& p) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int layoutAt(int w, bool place);
    RequestCardSpec s_;
    QWidget* face_;
    QWidget* title_;
    QWidget* intro_ = nullptr;
    QWidget* shield_ = nullptr;
    QWidget* line_;
    QWidget* accept_;
    QWidget* decline_;
    QWidget* block_;
};

}  // namespace zenfa::home
