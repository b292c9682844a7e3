/*
 * Tells the page who is logged in, the role word, the request's CSRF token and the version as
 * number.build, the same text versionText builds.
 */
#include "Version.h"
#include "web/api/Api.h"

WebResponse Api::session(const WebRequest& request, WebContext&) {
    return WebResponse::json(QJsonObject{
        {QStringLiteral("user"), request.user},
        {QStringLiteral("role"), roleWord(request.role)},
        {QStringLiteral("csrf"), QString::fromLatin1(request.csrf)},
        {QStringLiteral("version"), QStringLiteral("%1.%2").arg(QLatin1String(Version::number),
                                                                QLatin1String(Version::build))}});
}
