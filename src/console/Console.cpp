#include "console/Console.h"

#include <QThread>
#include <exception>

#include "helpers/RegionalFormat.h"
#include "helpers/SecretScrubber.h"

Console::Console(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

void Console::KonsolaYaz(const QString& Mesaj, std::optional<Renk> colour) {
    try {
        // Every sink of the console (the window, standard output, the journal) gets the line
        // without secrets: a server or driver that quotes a password is scrubbed here.
        const QString line = RegionalFormat::instance().dateAndTime(clock_.now()) +
                              QStringLiteral("> ") + SecretScrubber::scrub(Mesaj);
        if (QThread::currentThread() != thread()) {
            // A check running on its own thread: the line is stamped now and joins the others
            // on the console's thread, in the order it was written.
            QMetaObject::invokeMethod(
                this, [this, line, colour] { appendLine(line, colour); }, Qt::QueuedConnection);
            return;
        }
        appendLine(line, colour);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

void Console::appendLine(const QString& line, std::optional<Renk> colour) {
    try {
        if (colour) currentColour_ = *colour;
        lines_.append({line, currentColour_});
        emit lineAppended(line, currentColour_);
        // The cap empties the whole console once it is passed, the newest line included.
        if (lines_.size() > kMaxLines) clear();
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

void Console::clear() {
    lines_.clear();
    emit cleared();
}

void Console::showError(const QString& error) {
    errorBoxText_ = SecretScrubber::scrub(error);
    emit errorBoxChanged(errorBoxText_);
}
