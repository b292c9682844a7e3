/*
 * Builds the login-method part of the settings tab and moves OAuthSettings in and out of it. Row 0
 * holds the method box. Every OAuth2 input sits in the fields_ container, which is shown only
 * while OAuth2 is chosen. Changing the provider, the grant or the tenant text calls showFields to
 * redo what is visible, and fillPreset to rewrite the addresses and the scope from the preset.
 * showSettings sets filling_ while it loads, so the signals its own changes raise do not overwrite
 * the saved addresses. settings() reads every input back at the moment of the call.
 */
#include "app/OAuthPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "mail/OAuthPresets.h"

namespace {
// The object name is taken from a Latin-1 literal.
QLineEdit* field(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}
}  // namespace

OAuthPanel::OAuthPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OAuthPanel"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // Column 1 takes the spare width, so the inputs widen while the captions keep their size.
    grid->setColumnStretch(1, 1);

    method_ = new QComboBox(this);
    method_->setObjectName(QStringLiteral("ComboLoginMethod"));
    // The item data is the stored method key; showFields and settings() compare and read this
    // data, never the shown text.
    method_->addItem(QStringLiteral("Parola"), QString::fromLatin1(OAuthSettings::kPassword));
    method_->addItem(QStringLiteral("OAuth2"), QString::fromLatin1(OAuthSettings::kOAuth2));
    auto* methodLabel = new QLabel(QStringLiteral("Giriş Yöntemi"), this);
    methodLabel->setBuddy(method_);
    // Every caption, including those inside fields_, goes into captions_ so captionWidthHint can
    // measure them all.
    captions_ << methodLabel;
    grid->addWidget(methodLabel, 0, 0);
    grid->addWidget(method_, 0, 1);

    fields_ = new QWidget(this);
    fields_->setObjectName(QStringLiteral("OAuthFields"));
    auto* f = new QGridLayout(fields_);
    f->setContentsMargins(0, 0, 0, 0);
    f->setColumnStretch(1, 1);
    // fields_ spans both columns and has its own grid, so hiding it hides all the OAuth2 rows at
    // once.
    grid->addWidget(fields_, 1, 0, 1, 2);

    provider_ = new QComboBox(fields_);
    provider_->setObjectName(QStringLiteral("ComboOAuthProvider"));
    // The provider enum is stored as an int and turned back with Provider(toInt()).
    provider_->addItem(QStringLiteral("Microsoft 365"), int(OAuthPresets::Provider::Microsoft365));
    provider_->addItem(QStringLiteral("Google"), int(OAuthPresets::Provider::Google));
    provider_->addItem(QStringLiteral("Diğer sağlayıcı"), int(OAuthPresets::Provider::Other));
    tenant_ = field("EditOAuthTenant", fields_);
    tenant_->setPlaceholderText(QStringLiteral("ör. firma.onmicrosoft.com ya da dizin kimliği"));
    grant_ = new QComboBox(fields_);
    grant_->setObjectName(QStringLiteral("ComboOAuthGrant"));
    // The order counts: showSettings picks index 1 for the refresh grant and index 0 for any
    // other.
    grant_->addItem(QStringLiteral("İstemci bilgileri (hizmet, uygulama izni)"),
                    QString::fromLatin1(OAuthSettings::kClientCredentials));
    grant_->addItem(QStringLiteral("Yenileme anahtarı (kullanıcı oturumu)"),
                    QString::fromLatin1(OAuthSettings::kRefreshToken));
    tokenUrl_ = field("EditOAuthTokenUrl", fields_);
    deviceUrl_ = field("EditOAuthDeviceUrl", fields_);
    authorizeUrl_ = field("EditOAuthAuthorizeUrl", fields_);
    clientId_ = field("EditOAuthClientId", fields_);
    clientSecret_ = field("EditOAuthClientSecret", fields_);
    clientSecret_->setEchoMode(QLineEdit::Password);
    // The stylesheet sets the character drawn for each hidden character of the secret, by its
    // character code.
    clientSecret_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    scope_ = field("EditOAuthScope", fields_);
    refreshState_ = new QLabel(fields_);
    refreshState_->setObjectName(QStringLiteral("LabelOAuthRefreshState"));
    refreshState_->setWordWrap(true);

    int row = 0;
    // Puts the caption in column 0 and the input in column 1 of the current row, then moves to the
    // next row. It returns the caption so the tenant caption can be kept and hidden with its
    // input.
    auto labelled = [&](const QString& caption, QWidget* w) {
        auto* l = new QLabel(caption, fields_);
        l->setBuddy(w);
        captions_ << l;
        f->addWidget(l, row, 0);
        f->addWidget(w, row++, 1);
        return l;
    };
    labelled(QStringLiteral("Sağlayıcı"), provider_);
    tenantLabel_ = labelled(QStringLiteral("Kiracı (Tenant)"), tenant_);
    labelled(QStringLiteral("Yetki Türü"), grant_);
    labelled(QStringLiteral("Belirteç Adresi"), tokenUrl_);
    labelled(QStringLiteral("Cihaz Kodu Adresi"), deviceUrl_);
    labelled(QStringLiteral("Yetkilendirme Adresi"), authorizeUrl_);
    labelled(QStringLiteral("İstemci Kimliği"), clientId_);
    labelled(QStringLiteral("İstemci Sırrı"), clientSecret_);
    labelled(QStringLiteral("Kapsam"), scope_);
    // The refresh note has no caption; it sits in the input column under the scope.
    f->addWidget(refreshState_, row++, 1);

    connect(method_, &QComboBox::currentIndexChanged, this, [this] {
        showFields();
        // Emits true only when the selected data equals the OAuth2 key.
        emit methodChanged(method_->currentData().toString() ==
                           QLatin1String(OAuthSettings::kOAuth2));
    });
    connect(provider_, &QComboBox::currentIndexChanged, this, [this] {
        showFields();
        fillPreset();
    });
    connect(grant_, &QComboBox::currentIndexChanged, this, [this] {
        showFields();
        fillPreset();
    });
    // textEdited fires only on typing, not on setText, so loading a tenant in showSettings does
    // not refill the addresses.
    connect(tenant_, &QLineEdit::textEdited, this, [this] { fillPreset(); });
    // Applies the visibility for the first items. With "Parola" selected, the OAuth2 fields start
    // hidden.
    showFields();
}

void OAuthPanel::fillPreset() {
    // While showSettings loads, the saved addresses must stay as they were saved.
    if (filling_) return;
    const auto provider = OAuthPresets::Provider(provider_->currentData().toInt());
    // With "another provider" the user's own addresses are kept untouched.
    if (provider == OAuthPresets::Provider::Other) return;
    // The preset is applied to the settings as the inputs hold them now. Only the four address and
    // scope fields are copied back; the client id and secret are never changed.
    const OAuthSettings o = OAuthPresets::apply(settings(), provider, tenant_->text());
    tokenUrl_->setText(o.tokenUrl);
    deviceUrl_->setText(o.deviceUrl);
    authorizeUrl_->setText(o.authorizeUrl);
    scope_->setText(o.scope);
}

void OAuthPanel::showFields() {
    const bool oauth = method_->currentData().toString() == QLatin1String(OAuthSettings::kOAuth2);
    fields_->setVisible(oauth);
    const bool microsoft = OAuthPresets::Provider(provider_->currentData().toInt()) ==
                           OAuthPresets::Provider::Microsoft365;
    // Only the Microsoft 365 preset uses a tenant, so both the tenant input and its caption are
    // hidden for the other providers.
    tenant_->setVisible(microsoft);
    tenantLabel_->setVisible(microsoft);
    const bool refresh =
        grant_->currentData().toString() == QLatin1String(OAuthSettings::kRefreshToken);
    refreshState_->setVisible(refresh);
    // The text is set even while the note is hidden, so it is already right when the refresh grant
    // is chosen.
    refreshState_->setText(
        refreshStored_ ? QStringLiteral("Yenileme anahtarı kayıtlı.")
                       : QStringLiteral("Yenileme anahtarı yok: ayarları kaydettikten sonra "
                                        "hesabın sahibi bir kez \"zorirederer "
                                        "--oauth-login\" ile oturum açmalı."));
}

int OAuthPanel::captionWidthHint() const {
    int width = 0;
    // The result is the widest sizeHint among the captions; it would be 0 only if captions_ were
    // empty.
    for (const QLabel* l : captions_) width = std::max(width, l->sizeHint().width());
    return width;
}

void OAuthPanel::alignCaptions(int width) {
    // Column 0 gets the same minimum width in both the outer grid and the fields_ grid, so
    // captions inside and outside the container line up. A layout that is not a grid casts to null
    // and is skipped.
    for (QGridLayout* g :
         {qobject_cast<QGridLayout*>(layout()), qobject_cast<QGridLayout*>(fields_->layout())})
        if (g) g->setColumnMinimumWidth(0, width);
}

void OAuthPanel::setRefreshTokenStored(bool stored) {
    refreshStored_ = stored;
    // Called again so the note's text follows the new flag.
    showFields();
}

void OAuthPanel::showSettings(const OAuthSettings& o) {
    // Each setCurrentIndex below can emit currentIndexChanged; with filling_ set, the fillPreset
    // those signals reach returns at once.
    filling_ = true;
    // Index 1 is OAuth2 and index 0 is "Parola", by the order of the items added in the
    // constructor.
    method_->setCurrentIndex(o.enabled() ? 1 : 0);
    grant_->setCurrentIndex(o.refreshGrant() ? 1 : 0);
    QString tenant;
    // detect reads the provider from the token address and writes any tenant it finds into tenant.
    const OAuthPresets::Provider provider = OAuthPresets::detect(o.tokenUrl, &tenant);
    // A new row names no provider: Microsoft 365 is offered first.
    provider_->setCurrentIndex(provider_->findData(
        int(o.tokenUrl.isEmpty() ? OAuthPresets::Provider::Microsoft365 : provider)));
    tenant_->setText(tenant);
    tokenUrl_->setText(o.tokenUrl);
    deviceUrl_->setText(o.deviceUrl);
    authorizeUrl_->setText(o.authorizeUrl);
    clientId_->setText(o.clientId);
    clientSecret_->setText(o.clientSecret);
    scope_->setText(o.scope);
    // Only whether a refresh token exists is kept; the token itself never reaches an input.
    refreshStored_ = !o.refreshToken.isEmpty();
    filling_ = false;
    showFields();
    // Emitted explicitly because currentIndexChanged does not fire when the index was already the
    // one set.
    emit methodChanged(o.enabled());
}

OAuthSettings OAuthPanel::settings() const {
    OAuthSettings o;
    // The refreshToken field keeps its default, since no input holds it.
    o.method = method_->currentData().toString();
    o.grant = grant_->currentData().toString();
    o.tokenUrl = tokenUrl_->text();
    o.deviceUrl = deviceUrl_->text();
    o.authorizeUrl = authorizeUrl_->text();
    o.clientId = clientId_->text();
    o.clientSecret = clientSecret_->text();
    o.scope = scope_->text();
    return o;
}
