#pragma once

#include <QColor>
#include <QPlainTextEdit>

#include "console/Renk.h"

class Console;

// MesajKonsol: shows the console's lines, each in its own colour; a line wider than the
// console wraps onto the next rows instead of being cut at the edge.
// The console decides what is written and when it is emptied; this view only follows it.
class ConsoleView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ConsoleView(Console& console, QWidget* parent = nullptr);

    // The colour a shown line was written in (for the operator's eye and for tests).
    QColor lineColour(int row) const;
    // How the window paints a line of the colour colour.
    static QColor screenColour(Renk colour);

private:
    void appendLine(const QString& text, Renk colour);
};
