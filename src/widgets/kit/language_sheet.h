// The sheet in which the user chooses the app's language: a first row that
// follows the system, then one row per app language with its glyph, its own
// name and (when different) its name in the current language. The choice is
// stored and applied by the app-locale setting; every screen then redraws.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

#include "widgets/kit/press_scale.h"
#include "widgets/kit/sheet.h"
#include "widgets/motion/entrance.h"

namespace zenfa::kit {

// The name of an app language code in the current app language; any other
// code gives itself.
QString languageNameHere(const std::string& code);
// The settings value of the app language: the system wording around the
// system language's own name with "system", else the current language's own name.
QString languageValue();

// One row of the sheet: "system" or a language code.
struct LanguageChoice {
    std::string value;
    QString title;
    std::optional<QString> subtitle;
};
// The rows in their order, in the current app language.
std::vector<LanguageChoice> languageChoices();

// One row: its tile, title over subtitle, and the round radio at the end.
class LanguageSheetRow : public PressScale {
public:
    LanguageSheetRow(LanguageChoice choice, bool selected, const motion::Motion* entrance, int index, Action tap,
                     QWidget* parent = nullptr);
    const LanguageChoice& choice() const { return choice_; }
    void setChosen(bool chosen);
    bool chosen() const { return chosen_; }
    // The entrance drawn now: opacity and downward shift.
    double drawnOpacity() const;
    double drawnShift() const { return (1 - drawnOpacity()) * 10; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;

private:
    LanguageChoice choice_;
    bool chosen_;
    const motion::Motion* entrance_;
    int index_;
    motion::Motion box_, radio_;
};

// The sheet's content; answers "system" or a code through its sheet.
class LanguageSheetBody : public QWidget {
public:
    LanguageSheetBody(VeskSheet& sheet, bool fromSettings);
    const std::vector<LanguageSheetRow*>& rows() const { return rows_; }
    LanguageSheetRow* openedRow() const { return opened_; }
    const std::string& picked() const { return picked_; }
    bool busy() const { return busy_; }
    double entrance() const { return in_.value(); }
    QScrollArea* list() const { return scroll_; }
    QSize sizeHint() const override;
    // Its height is its hint (under the ceiling), whatever the width.
    bool hasHeightForWidth() const override { return false; }

    static constexpr Millis kEntrance{420};
    static constexpr Millis kPause{230};

protected:
    void showEvent(QShowEvent*) override;

private:
    void choose(const std::string& value);

    VeskSheet& sheet_;
    std::string picked_;
    bool busy_ = false, started_ = false;
    motion::Motion in_{0.0};
    motion::Entrance entrance_;
    Timer pause_;
    QScrollArea* scroll_ = nullptr;
    QWidget* head_ = nullptr;
    std::vector<LanguageSheetRow*> rows_;
    LanguageSheetRow* opened_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~LanguageSheetBody() override;
};

// Opens the sheet; the answer is "system", a code, or none when dismissed.
VeskSheet* showLanguageSheet(QWidget* from, bool fromSettings, std::function<void(std::optional<std::string>)> answer = {});
// Opens the sheet and, when the answer differs from the stored setting, sets
// the app language to it.
QCoro::Task<> pickLanguage(QWidget* from, bool fromSettings = true);

}  // namespace zenfa::kit
