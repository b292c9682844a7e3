#include <QJsonArray>
#include <QJsonObject>

#include "web/ProgramState.h"
#include "web/api/Api.h"

namespace {

// The colour as the page's style sheet names it.
QString colourName(Renk colour) {
    switch (colour) {
        case Renk::Red:
            return QStringLiteral("red");
        case Renk::Blue:
            return QStringLiteral("blue");
        case Renk::Green:
            return QStringLiteral("green");
        case Renk::Black:
            break;
    }
    return QStringLiteral("black");
}

}  // namespace

WebResponse Api::consoleLines(const WebRequest& request, WebContext& context) {
    // The page asks for the lines after the last one it has; a number that does not read (or
    // none) asks for every line kept.
    bool ok = false;
    qint64 after = request.query.queryItemValue(QStringLiteral("sonra")).toLongLong(&ok);
    if (!ok || after < 0) after = 0;
    QJsonArray lines;
    for (const ProgramState::ConsoleLine& line : context.state.linesAfter(after))
        lines.append(QJsonObject{{QStringLiteral("seq"), double(line.seq)},
                                 {QStringLiteral("text"), line.text},
                                 {QStringLiteral("colour"), colourName(line.colour)}});
    const qint64 clearedBefore = context.state.clearedBefore();
    return WebResponse::json(QJsonObject{
        {QStringLiteral("lines"), lines},
        {QStringLiteral("max_lines"), context.state.maxLines()},
        {QStringLiteral("cleared_before"),
         clearedBefore > 0 ? QJsonValue(double(clearedBefore)) : QJsonValue(QJsonValue::Null)},
    });
}
