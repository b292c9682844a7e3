// Stand-ins for the handlers other branches write, so that the server builds and its tests run
// before they land: each answers 501. Deleted when the real handlers are in.
#include "web/api/Api.h"

namespace {
WebResponse pending() {
    return WebResponse::error(501, QStringLiteral("Bu bölüm henüz hazır değil."));
}
}  // namespace

WebResponse Api::status(const WebRequest&, WebContext&) {
    return pending();
}
WebResponse Api::consoleLines(const WebRequest&, WebContext&) {
    return pending();
}
WebResponse Api::setSwitch(const WebRequest&, WebContext&) {
    return pending();
}
WebResponse Api::checkNow(const WebRequest&, WebContext&) {
    return pending();
}
WebResponse Api::health(const WebRequest&, WebContext&) {
    return pending();
}
WebResponse Api::metrics(const WebRequest&, WebContext&) {
    return pending();
}

// The serving program's state is written by another branch as well; until it lands, only its
// constructor, which the web console's tests need to make one.
#include "web/ProgramState.h"

ProgramState::ProgramState(const QString& program, int maxLines) : maxLines_(maxLines) {
    state_.program = program;
}
