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

    for (const Console::Satir& s : console.satirlar()) satirEkle(s.metin, s.renk);
    connect(&console, &Console::satirEklendi, this, &ConsoleView::satirEkle);
    connect(&console, &Console::temizlendi, this, &QPlainTextEdit::clear);
}

QColor ConsoleView::ekranRengi(Renk renk) {
    switch (renk) {
        case Renk::Kirmizi:
            return QColor(255, 0, 0);
        case Renk::Mavi:
            return QColor(0, 0, 255);
        case Renk::Yesil:
            return QColor(0, 128, 0);
        case Renk::Siyah:
            break;
    }
    return QColor(0, 0, 0);
}

void ConsoleView::satirEkle(const QString& metin, Renk renk) {
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    if (!document()->isEmpty()) c.insertBlock();
    QTextCharFormat bicim;
    bicim.setForeground(ekranRengi(renk));
    // A line break inside a message would split one console line into two blocks.
    QString tekSatir = metin;
    tekSatir.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    c.insertText(tekSatir, bicim);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QColor ConsoleView::satirRengi(int row) const {
    const QTextBlock blok = document()->findBlockByNumber(row);
    if (!blok.isValid()) return QColor();
    for (auto it = blok.begin(); !it.atEnd(); ++it)
        return it.fragment().charFormat().foreground().color();
    return QColor();
}
