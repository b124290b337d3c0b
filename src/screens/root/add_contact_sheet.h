// The root's short way to add someone: a sheet that takes a typed or pasted
// link, invite or public handle, offers the camera scanner on phones, and
// leads to the page with the user's own code and links.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "widgets/motion/frame_clock.h"

class QPlainTextEdit;

namespace zenfa {

namespace kit {
class VeskSheet;
class KitText;
class VeskPrimaryButton;
class VeskGhostButton;
}  // namespace kit

// What the sheet asks of other parts; empty members do nothing (or show a
// page that says the screen is not there yet).
struct AddContactHooks {
    std::function<bool()> linkedDevice;  // people are added on the phone then
    std::function<QWidget*()> myCodePage;
    // The scanner's text, or none when it closed without one.
    std::function<QCoro::Task<std::optional<std::string>>(QWidget* from)> scan;
    std::function<void()> warmHelloLane;
    // Hands a text to the link taker (a room link is offered for joining
    // there); answers the text to show, or none.
    std::function<QCoro::Task<std::optional<std::string>>(QWidget* from, std::string text, bool scanned)> takeLink;
    std::function<QCoro::Task<>()> refreshContacts;
    // The Tor waiting line shown under the explanation, or none.
    std::function<std::optional<std::string>()> torWaitLine;
};
AddContactHooks& addContactHooks();

// The sheet's content. Answers "mine", "scan" or "paste" through the sheet.
class AddSheetContent : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kShake{380};

    AddSheetContent(kit::VeskSheet& sheet, QPlainTextEdit* field, QWidget* parent = nullptr);
    ~AddSheetContent() override;
    // The add button: closes with "paste" when the field holds text, else
    // focuses the field and shakes it.
    void add();
    bool addLit() const;
    bool shaking() const;
    bool hasScanButton() const { return scan_ != nullptr; }
    // The sideways offset of the field at animation value v (0 to 1).
    static double shakeOffset(double v);

private:
    void repaintParts();

    kit::VeskSheet& sheet_;
    QPlainTextEdit* field_;
    QWidget* fieldBox_ = nullptr;
    kit::KitText* torLine_ = nullptr;
    QWidget* scan_ = nullptr;
    kit::VeskPrimaryButton* addLit_ = nullptr;
    kit::VeskGhostButton* addPlain_ = nullptr;
    motion::Motion shake_{1.0};
};

// Opens the sheet from `context` and runs what was chosen; completes when that
// has finished.
QCoro::Task<> showAddContact(QWidget* context);

// The sheet's answer turned into the text to add: "paste" takes the field's
// text without surrounding white space; none when that is empty.
std::optional<std::string> pastedText(const QString& field);

}  // namespace zenfa
