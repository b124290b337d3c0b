// Keeping the window secure while a PIN or passphrase is typed. Every screen
// on which a secret is typed holds a `PinShield` for as long as it exists: it
// asks the screen-security hook for a secure window when made and lifts its
// request when gone. The hook counts requests, so a PIN screen opened over
// another keeps the window secure until both are closed.
#pragma once

#include <functional>

#include <QWidget>

namespace zenfa {

// The screen-security hook, set once by the application state; none until
// then, and nothing happens.
std::function<void(bool)>& screenSecureHook();

// The counting behind the hook: each true raises the count, each false lowers
// it (never below zero); `apply` is told after each change whether the
// window is to be secure (the host is asked to block screenshots).
class SecureRequests {
public:
    explicit SecureRequests(std::function<void(bool secure)> apply) : apply_(std::move(apply)) {}
    void request(bool on);
    int count() const { return count_; }
    bool secure() const { return count_ > 0; }

private:
    std::function<void(bool)> apply_;
    int count_ = 0;
};

class PinShield {
public:
    PinShield();
    ~PinShield();
    PinShield(const PinShield&) = delete;
    PinShield& operator=(const PinShield&) = delete;

private:
    std::function<void(bool)> hook_;
};

// One child (a secret field) under the same shield while it exists.
class PinShieldBox : public QWidget {
    Q_OBJECT
public:
    explicit PinShieldBox(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

private:
    PinShield shield_;
    QWidget* child_;
};

}  // namespace zenfa
