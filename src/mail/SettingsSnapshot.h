#pragma once

#include <functional>

#include "mail/SettingsInput.h"

// The settings inputs as they stood when a check started, for a check that runs on a thread of
// its own: the window's line edits belong to the window's thread. While the check runs the
// operator may type, but what the check uses is what the inputs held at its start, the moment
// at which a check running on the window's thread would have read them too.
class SettingsSnapshot final : public SettingsInput {
public:
    SettingsSnapshot() = default;
    // Taken on the inputs' own thread.
    explicit SettingsSnapshot(const SettingsInput& input)
        : host_(input.hostText()),
          port_(input.portText()),
          account_(input.accountText()),
          password_(input.passwordText()),
          testAddress_(input.testAddressText()),
          hourlyCap_(input.hourlyCapText()),
          oauth_(input.oauthSettings()) {}

    // Told when the check puts a corrected port back, so the window's input can follow.
    void setOnPortCorrected(std::function<void(const QString&)> notify) {
        onPortCorrected_ = std::move(notify);
    }

    QString hostText() const override { return host_; }
    QString portText() const override { return port_; }
    void setPortText(const QString& text) override {
        port_ = text;
        if (onPortCorrected_) onPortCorrected_(text);
    }
    QString accountText() const override { return account_; }
    QString passwordText() const override { return password_; }
    QString testAddressText() const override { return testAddress_; }
    QString hourlyCapText() const override { return hourlyCap_; }
    OAuthSettings oauthSettings() const override { return oauth_; }

private:
    QString host_;
    QString port_;
    QString account_;
    QString password_;
    QString testAddress_;
    QString hourlyCap_;
    OAuthSettings oauth_;
    std::function<void(const QString&)> onPortCorrected_;
};
