// The built-in face the user shows instead of a photo: one of 12 shapes in one
// of 24 palettes, turned by a quarter turn, or no face (the initial). The
// editor reports every pick; the page saves the choice as the own avatar.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QCoroTask>
#include <QWidget>

#include "screens/identity/page_frame.h"

class QVBoxLayout;

namespace zenfa {

struct AvatarChoice {
    std::optional<int> shape;  // none: the initial
    int lastShape = 0, turn = 0, palette = 0;
};
// The parts of a stored avatar number (none: the initial).
AvatarChoice avatarChoiceOf(std::optional<long long> number);
// palette × 48 + shape × 4 + turn, or none while no shape is chosen.
std::optional<long long> avatarNumberOf(const AvatarChoice& choice);

class AvatarChoiceEditor : public QWidget {
public:
    using Changed = std::function<void(std::optional<long long>)>;
    AvatarChoiceEditor(QString seed, std::optional<long long> start, Changed changed, QWidget* parent = nullptr);
    const AvatarChoice& choice() const { return choice_; }
    enum class Row { initial, shape, colour, turn };
    void pick(Row row, int index);

private:
    void rebuild();
    QString seed_;
    AvatarChoice choice_;
    Changed changed_;
    QVBoxLayout* list_ = nullptr;
};

class AvatarPickerScreen : public IdentityPage {
public:
    struct Sources {
        QString seed;                                // the session's own id
        std::optional<long long> current;            // the own avatar number
        std::function<QCoro::Task<void>(std::optional<long long>)> save;
    };
    AvatarPickerScreen(Sources sources, std::function<void()> close, QWidget* parent = nullptr);
    AvatarChoiceEditor* editor() const { return editor_; }
    std::optional<long long> choice() const { return choice_; }
    QCoro::Task<void> save();

private:
    Sources sources_;
    std::optional<long long> choice_;
    AvatarChoiceEditor* editor_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~AvatarPickerScreen() override { *alive_ = false; }
};

// Stores the own avatar number under "my_avatar" (removed for the initial).
QCoro::Task<void> saveMyAvatar(std::optional<long long> number);

}  // namespace zenfa
