#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "console/Renk.h"
#include "helpers/Clock.h"

// The operator console: the program's only running record of what it does.
// Every subsystem writes through KonsolaYaz naming the line's colour; the window shows the
// lines in its rich-text control and the headless mode prints them. The console never lets an
// error escape to the caller: the error text goes to the error box (EditHata) instead.
class Console : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 500;

    struct Line {
        QString text;  // time stamp, "> ", message
        Renk colour;
    };

    explicit Console(const Clock& clock, QObject* parent = nullptr);

    // Appends one line in the colour colour; without one (a word colourNamed does not know) the line
    // keeps the current colour. May be called from another thread (the window's check): the
    // line is then added on the console's own thread, after the lines written before it.
    void KonsolaYaz(const QString& Mesaj, std::optional<Renk> colour);

    // Empties the console at once (the "Ekranı temizle" button).
    void clear();

    // Puts an error text into the error box; used by the window when its own control fails.
    void showError(const QString& error);

    const QList<Line>& lines() const { return lines_; }
    Renk currentColour() const { return currentColour_; }
    QString errorBoxText() const { return errorBoxText_; }
    // The clock the lines are stamped with.
    const Clock& clock() const { return clock_; }

signals:
    void lineAppended(const QString& text, Renk colour);
    void cleared();
    void errorBoxChanged(const QString& error);

private:
    void appendLine(const QString& line, std::optional<Renk> colour);

    const Clock& clock_;
    QList<Line> lines_;
    Renk currentColour_ = Renk::Black;
    QString errorBoxText_;
};
