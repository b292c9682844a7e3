#pragma once

#include <QWidget>

#include "data/OAuthSettings.h"

class QComboBox;
class QLabel;
class QLineEdit;

// The login method of the mail account on the settings tab: "Parola" (the password input above)
// or "OAuth2", with the provider preset (Microsoft 365, Google or another provider by its
// addresses), the tenant, the grant and the client. Choosing a preset, a tenant or a grant fills
// the addresses and the scope; every field stays editable. The inputs are read at the moment of
// use, as the other settings inputs are, and saved with them.
class OAuthPanel : public QWidget {
    Q_OBJECT
public:
    explicit OAuthPanel(QWidget* parent = nullptr);

    // Shows the saved settings; the refresh token is only reported as there or not.
    void showSettings(const OAuthSettings& o);
    // The settings as the inputs hold them; refreshToken is left empty (no input holds it).
    OAuthSettings settings() const;
    // The saved refresh token is there (or not): the line under the grant says so.
    void setRefreshTokenStored(bool stored);
    // The widest of the panel's captions, and the width its caption column is to take, so that
    // its inputs line up with those of the tab around it.
    int captionWidthHint() const;
    void alignCaptions(int width);

    QComboBox* methodBox() const { return method_; }
    QComboBox* providerBox() const { return provider_; }
    QComboBox* grantBox() const { return grant_; }
    QLineEdit* tenantEdit() const { return tenant_; }

signals:
    // The method changed: the window disables the password input while OAuth2 is chosen.
    void methodChanged(bool oauth);

private:
    void fillPreset();
    void showFields();

    QComboBox* method_;
    QComboBox* provider_;
    QLineEdit* tenant_;
    QComboBox* grant_;
    QLineEdit* tokenUrl_;
    QLineEdit* deviceUrl_;
    QLineEdit* authorizeUrl_;
    QLineEdit* clientId_;
    QLineEdit* clientSecret_;
    QLineEdit* scope_;
    QLabel* refreshState_;
    QWidget* fields_;
    QLabel* tenantLabel_;
    QList<QLabel*> captions_;
    bool refreshStored_ = false;
    bool filling_ = false;
};
