#include "app/Dialogs.h"

#include <QMessageBox>
#include <QPushButton>

#include "helpers/SecretScrubber.h"

namespace {
// Qt's own button texts follow the installed translations, which a server often lacks; the
// program's texts are Turkish everywhere, so the buttons are named here.
void turkishButtons(QMessageBox& box) {
    if (QAbstractButton* b = box.button(QMessageBox::Ok)) b->setText(QStringLiteral("Tamam"));
    if (QAbstractButton* b = box.button(QMessageBox::Cancel)) b->setText(QStringLiteral("İptal"));
}
}  // namespace

bool MessageBoxDialogs::question(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Onay"), SecretScrubber::scrub(text),
                     QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    turkishButtons(box);
    return box.exec() == QMessageBox::Ok;
}

void MessageBoxDialogs::information(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Bilgi"),
                     SecretScrubber::scrub(text), QMessageBox::Ok, parent);
    turkishButtons(box);
    box.exec();
}

void MessageBoxDialogs::error(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Hata"), SecretScrubber::scrub(text),
                     QMessageBox::Ok, parent);
    turkishButtons(box);
    box.exec();
}

void MessageBoxDialogs::startupError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarvo Mailer"),
                     SecretScrubber::scrub(text), QMessageBox::Ok);
    turkishButtons(box);
    // A path or a command in the message is copied from the box rather than typed again.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}
