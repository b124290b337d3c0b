// The first screen of the computer: makes the vault on the first run (kept
// with the account seal or under a passphrase), opens it on later runs with
// the passphrase or through the seal without any input, and then calls the
// open callback once. It never reads or writes the vault's contents.
#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "desktop/seal/system_seal.h"
#include "desktop/vault/desktop_vault.h"
#include "screens/desktop/lock_parts.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/secret_field.h"

namespace zenfa {

class DesktopLockScreen : public QWidget {
public:
    enum class View { waiting, choose, newPass, pass, sealed };
    static constexpr int kSpinnerDelayMs = 400;

    // `seal` may be absent: the account seal then does not work here.
    DesktopLockScreen(DesktopVault& vault, std::function<void()> onOpen, SystemSeal* seal, QWidget* parent = nullptr);

    View view() const { return view_; }
    bool busy() const { return busy_; }
    bool backShown() const { return backShown_; }
    bool spinnerDue() const { return spinnerDue_; }
    bool final() const { return final_; }
    const std::optional<QString>& message() const { return message_; }
    // The fields of the current view (none where the view has none).
    kit::SecretField* passField() const { return pass_; }
    kit::SecretField* repeatField() const { return repeat_; }

    // The screen's actions, as its buttons and keys run them.
    void go();
    void keepWithAccount();
    void openSealed();
    void toNewPass();
    void back();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<void> begin();
    QCoro::Task<void> goNow();
    QCoro::Task<void> keepNow();
    QCoro::Task<void> openSealedNow();
    void ask();
    void setView(View view);
    void say(const QString& text);
    void failed(const char* area, std::exception_ptr error);
    void toggleShown();
    void rebuild();
    void clearFields();

    DesktopVault& vault_;
    std::function<void()> onOpen_;
    SystemSeal* seal_;
    View view_ = View::waiting;
    std::optional<View> built_;
    bool busy_ = false, backShown_ = false, shown_ = false, spinnerDue_ = false, final_ = false;
    std::optional<QString> message_;
    QTimer spinnerTimer_;
    desk::LockColumn* column_;
    QPointer<kit::SecretField> pass_, repeat_;
};

}  // namespace zenfa
