#pragma once

#include <QPlainTextEdit>

class Console;

// MesajKonsol: shows the console's lines, each in its own colour, without wrapping.
// The console decides what is written and when it is emptied; this view only follows it.
class ConsoleView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ConsoleView(Console& console, QWidget* parent = nullptr);

    // The colour a shown line was written in (for the operator's eye and for tests).
    QColor satirRengi(int satir) const;

private:
    void satirEkle(const QString& metin, const QColor& renk);
};
