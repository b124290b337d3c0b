// The page that makes a group: a name, members picked among the contacts
// that are not blocked (archived ones included), and Create; the new group's
// conversation then opens in its place. Its door explains, when there is no
// contact to pick, that groups are made with contacts; on a computer linked
// to a phone the door does nothing.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoroTask>
#include <QWidget>

#include "app/session/chat_lines.h"

class QLineEdit;

namespace zenfa {
class AppState;
namespace kit {
class PickRow;
class KitText;
}  // namespace kit
}  // namespace zenfa

namespace zenfa::home {

// The group maker's refusal of a group above its size limit.
class GroupFull : public std::runtime_error {
public:
    explicit GroupFull(int limit) : std::runtime_error("group full"), limit(limit) {}
    int limit;
};

// What the page asks of the group state. Unset: creating fails, the
// computer is not linked, the group page comes from the chat door.
struct NewGroupHooks {
    std::function<QCoro::Task<std::string>(std::string name, std::vector<std::string> peers)> create;
    std::function<bool()> linkedRole;
};
NewGroupHooks& newGroupHooks();

bool canMakeGroupWith(const std::vector<ContactPreview>& contacts);

class NewGroupScreen : public QWidget {
public:
    explicit NewGroupScreen(AppState* state = nullptr, QWidget* parent = nullptr);
    ~NewGroupScreen() override;

    bool canCreate() const;
    bool creating() const { return creating_; }
    const std::vector<std::string>& picked() const { return picked_; }
    QLineEdit* nameField() const { return name_; }
    kit::PickRow* rowOf(const std::string& peer) const;
    QWidget* createButton() const { return createBox_; }
    void toggle(const std::string& peer);
    void create();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<> createNow();
    void redraw();

    std::vector<ContactPreview> contacts_;
    std::vector<std::string> picked_;
    bool creating_ = false;
    QLineEdit* name_;
    QWidget* createBox_;
    kit::KitText* count_;
    std::vector<kit::PickRow*> rows_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Opens the page, or the sheet that says contacts come first.
QCoro::Task<> openNewGroup(QWidget* context, std::function<QCoro::Task<>()> onAddSomeone);

}  // namespace zenfa::home
