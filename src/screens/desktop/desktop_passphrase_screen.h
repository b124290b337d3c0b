// The page "Passphrase on this computer": adds, changes or removes the
// passphrase that opens the computer's vault, through the lock it is given
// (the real lock or the decoy's). It never touches the vault itself.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "desktop/vault/computer_lock.h"
#include "screens/desktop/lock_parts.h"
#include "widgets/kit/secret_field.h"

namespace zenfa {

class DesktopPassphraseScreen : public QWidget {
public:
    enum class Form { none, add, change, remove };

    DesktopPassphraseScreen(std::unique_ptr<PassphraseLock> lock, std::function<void()> onBack,
                            QWidget* parent = nullptr);

    Form form() const { return form_; }
    bool busy() const { return busy_; }
    bool canRemove() const { return canRemove_; }
    const std::optional<QString>& message() const { return message_; }
    kit::SecretField* currentField() const { return current_; }
    kit::SecretField* newField() const { return next_; }
    kit::SecretField* repeatField() const { return repeat_; }

    void open(Form form);
    void submit();
    void cancel();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void probe();
    QCoro::Task<void> submitNow();
    std::optional<QString> newOk() const;
    void done(const QString& text);
    void say(const QString& text);
    void toggleShown();
    void clearFields();
    void rebuild();

    std::unique_ptr<PassphraseLock> lock_;
    Form form_ = Form::none;
    std::optional<Form> built_;
    bool shown_ = false, busy_ = false, canRemove_ = false;
    std::optional<QString> message_;
    desk::LockColumn* column_;
    QPointer<kit::SecretField> current_, next_, repeat_;
};

}  // namespace zenfa
