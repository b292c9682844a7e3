#include "helpers/Clock.h"
#include "report/BalanceReport.h"
#include "report/DeclarationReport.h"
#include "web/api/Api.h"
#include "web/api/DataAnswers.h"

// The balance list of one declaration exactly as a notice attaches it: the same builder, the
// same bytes (Windows-1254 HTML).
WebResponse Api::balanceList(const WebRequest& request, WebContext& context) {
    const QString last = request.path.section(QLatin1Char('/'), -1);
    const auto id = DataAnswers::wholeNumber(last);
    if (!id || *id < std::numeric_limits<int>::min() || *id > std::numeric_limits<int>::max())
        return WebResponse::error(
            404, QStringLiteral("Geçersiz DOSYAID: \"%1\" (bir tam sayı olmalı).").arg(last));
    const int dosyaId = int(*id);
    try {
        const QDate today = context.clock.today();
        const DeclarationReport::Lookup found = DeclarationReport::find(context.dm, dosyaId, today);
        if (found.result != DeclarationReport::Lookup::Result::Found)
            return WebResponse::error(404, DeclarationReport::lookupProblem(found, dosyaId));
        BalanceReport report(context.dm, context.clock);
        DeclarationReport::build(report, context.dm, today, found.declaration);
        WebResponse answer =
            WebResponse::bytes("text/html; charset=windows-1254", report.fileContent());
        // The document styles itself (a <style> block and style attributes, as the mail's
        // attachment does); it may do that and nothing else: no script, nothing from elsewhere.
        answer.headers.append(qMakePair(
            QByteArray("Content-Security-Policy"),
            QByteArray("default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'")));
        return answer;
    } catch (const std::exception& e) {
        return DataAnswers::unavailable(context.dm, QStringLiteral("Bakiye listesi hazırlanamadı"),
                                        e);
    }
}
