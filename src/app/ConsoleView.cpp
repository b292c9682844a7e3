#include "app/ConsoleView.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "console/Console.h"

ConsoleView::ConsoleView(Console& console, QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("MesajKonsol"));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // A line longer than the console is wide goes on under itself instead of being cut at the
    // edge: the end of a line (who was mailed, why a mail failed) is what the operator reads it
    // for. A word longer than the width (a path, a server's reply) breaks where it must.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::ClickFocus);  // reachable by mouse for copying, skipped by Tab
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    // The selection stays visible when the console loses the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);

    for (const Console::Line& s : console.lines()) appendLine(s.text, s.colour);
    connect(&console, &Console::lineAppended, this, &ConsoleView::appendLine);
    connect(&console, &Console::cleared, this, &QPlainTextEdit::clear);
}

QColor ConsoleView::screenColour(Renk colour) {
    switch (colour) {
        case Renk::Red:
            return QColor(255, 0, 0);
        case Renk::Blue:
            return QColor(0, 0, 255);
        case Renk::Green:
            return QColor(0, 128, 0);
        case Renk::Black:
            break;
    }
    return QColor(0, 0, 0);
}

void ConsoleView::appendLine(const QString& text, Renk colour) {
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    if (!document()->isEmpty()) c.insertBlock();
    QTextCharFormat format;
    format.setForeground(screenColour(colour));
    // A line break inside a message would split one console line into two blocks.
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    c.insertText(oneLine, format);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QColor ConsoleView::lineColour(int row) const {
    const QTextBlock block = document()->findBlockByNumber(row);
    if (!block.isValid()) return QColor();
    for (auto it = block.begin(); !it.atEnd(); ++it)
        return it.fragment().charFormat().foreground().color();
    return QColor();
}
