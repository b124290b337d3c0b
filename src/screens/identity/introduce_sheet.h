// Introducing one contact to another: pick the second contact, add a short
// note, send each the other's card. At most five introductions go out in any
// seven days per container.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>
#include <QWidget>

#include "app/contacts/intro_budget.h"

namespace zenfa {

namespace kit {
class HandleField;
class KitText;
class VeskPrimaryButton;
}  // namespace kit

// The text that reports whether each card arrived.
std::string introduceOutcome(bool toFirst, bool toSecond, const std::string& first, const std::string& second);

class IntroduceSheet : public QWidget {
public:
    struct Contact {
        std::string id;
        std::optional<std::string> nickname;
        bool blocked = false;
    };
    struct Source {
        std::function<std::vector<Contact>()> contacts;  // the contact list lines, in order
        // Sends each the other's card with the note: (reached the first, reached the second).
        std::function<QCoro::Task<std::pair<bool, bool>>(std::string first, std::string second, std::string note)>
            introduce;
        std::function<std::shared_ptr<KeyStore>()> store;  // where the budget is kept
        std::string budgetKey;                             // the counted container's "zenfa.intro.sent"
    };
    IntroduceSheet(std::string id, std::string name, Source source, std::function<void(std::string)> close,
                   QWidget* parent = nullptr);
    ~IntroduceSheet() override;

    std::vector<std::string> pickable() const;
    void pick(const std::string& id);
    const std::optional<std::string>& picked() const { return picked_; }
    void setNote(const QString& note);
    bool canSend() const;
    QString caption() const;
    QCoro::Task<void> send();

    static constexpr int kNoteMax = 40;

private:
    void rebuild();
    std::string nameOf(const std::string& id) const;

    std::string id_, name_;
    Source source_;
    std::function<void(std::string)> close_;
    std::optional<std::string> picked_;
    std::optional<IntroBudget> budget_;
    bool sending_ = false;
    kit::HandleField* note_ = nullptr;
    QWidget* list_ = nullptr;
    kit::VeskPrimaryButton* go_ = nullptr;
    kit::KitText* caption_ = nullptr;
    QWidget* warning_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Opens the sheet for one contact; its outcome text is shown as a toast.
void showIntroduceSheet(QWidget* context, std::string id, std::string name, IntroduceSheet::Source source);

}  // namespace zenfa
