#pragma once

#include <QString>

class QWidget;

// The window's message boxes. Tests put their own answers in place of the real boxes.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A confirmation with OK and Cancel; true for OK.
    virtual bool question(QWidget* parent, const QString& text) = 0;
    // An information box with one OK button.
    virtual void information(QWidget* parent, const QString& text) = 0;
    // An error box with one OK button.
    virtual void error(QWidget* parent, const QString& text) = 0;
};

// The real boxes, modal until the operator closes them.
class MessageBoxDialogs final : public Dialogs {
public:
    bool question(QWidget* parent, const QString& text) override;
    void information(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;

    // An error box before the main window exists (start-up), with the program's title; its
    // text can be selected and copied. text may be rich text (Qt::mightBeRichText).
    static void startupError(const QString& text);
};
