#include "mail/OAuthPresets.h"

#include <QRegularExpression>
#include <QUrl>

namespace OAuthPresets {

namespace {
const QString kMicrosoftBase = QStringLiteral("https://login.microsoftonline.com/%1/oauth2/v2.0/");
const QString kGoogleToken = QStringLiteral("https://oauth2.googleapis.com/token");
}  // namespace

OAuthSettings apply(OAuthSettings o, Provider provider, const QString& tenant) {
    switch (provider) {
        case Provider::Microsoft365: {
            // The tenant is a path segment of every address: it is encoded as one.
            const QString t = QString::fromLatin1(QUrl::toPercentEncoding(tenant.trimmed()));
            const QString base = kMicrosoftBase.arg(t.isEmpty() ? QStringLiteral("KIRACI") : t);
            o.tokenUrl = base + QStringLiteral("token");
            o.deviceUrl = base + QStringLiteral("devicecode");
            o.authorizeUrl = base + QStringLiteral("authorize");
            // App-only sending (SMTP.SendAsApp) asks for the resource's .default scope; a person's
            // delegated sign-in asks for SMTP.Send, and offline_access for a refresh token.
            o.scope = o.refreshGrant()
                          ? QStringLiteral("https://outlook.office365.com/SMTP.Send offline_access")
                          : QStringLiteral("https://outlook.office365.com/.default");
            break;
        }
        case Provider::Google:
            o.tokenUrl = kGoogleToken;
            // Google's device flow does not grant the mail scope: the browser sign-in with a
            // loopback redirect is used.
            o.deviceUrl.clear();
            o.authorizeUrl = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
            o.scope = QStringLiteral("https://mail.google.com/");
            break;
        case Provider::Other:
            break;
    }
    return o;
}

Provider detect(const QString& tokenUrl, QString* tenant) {
    static const QRegularExpression microsoft(
        QStringLiteral("^https://login\\.microsoftonline\\.com/([^/]+)/oauth2/v2\\.0/token$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = microsoft.match(tokenUrl.trimmed());
    if (m.hasMatch()) {
        if (tenant) *tenant = QUrl::fromPercentEncoding(m.captured(1).toLatin1());
        return Provider::Microsoft365;
    }
    if (tokenUrl.trimmed().compare(kGoogleToken, Qt::CaseInsensitive) == 0) return Provider::Google;
    return Provider::Other;
}

}  // namespace OAuthPresets
