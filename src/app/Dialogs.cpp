#include "app/Dialogs.h"

#include <QMessageBox>
#include <QPushButton>

#include "helpers/SecretScrubber.h"

namespace {
// Qt's own button texts follow the installed translations, which a server often lacks; the
// program's texts are Turkish everywhere, so the buttons are named here.
void turkceDugmeler(QMessageBox& kutu) {
    if (QAbstractButton* b = kutu.button(QMessageBox::Ok)) b->setText(QStringLiteral("Tamam"));
    if (QAbstractButton* b = kutu.button(QMessageBox::Cancel)) b->setText(QStringLiteral("İptal"));
}
}  // namespace

bool MessageBoxDialogs::soru(QWidget* parent, const QString& text) {
    QMessageBox kutu(QMessageBox::Question, QStringLiteral("Onay"), SecretScrubber::scrub(text),
                     QMessageBox::Ok | QMessageBox::Cancel, parent);
    kutu.setDefaultButton(QMessageBox::Ok);
    turkceDugmeler(kutu);
    return kutu.exec() == QMessageBox::Ok;
}

void MessageBoxDialogs::bilgi(QWidget* parent, const QString& text) {
    QMessageBox kutu(QMessageBox::Information, QStringLiteral("Bilgi"),
                     SecretScrubber::scrub(text), QMessageBox::Ok, parent);
    turkceDugmeler(kutu);
    kutu.exec();
}

void MessageBoxDialogs::error(QWidget* parent, const QString& text) {
    QMessageBox kutu(QMessageBox::Critical, QStringLiteral("Hata"), SecretScrubber::scrub(text),
                     QMessageBox::Ok, parent);
    turkceDugmeler(kutu);
    kutu.exec();
}

void MessageBoxDialogs::baslangicHatasi(const QString& text) {
    QMessageBox kutu(QMessageBox::Critical, QStringLiteral("Tarvo Mailer"),
                     SecretScrubber::scrub(text), QMessageBox::Ok);
    turkceDugmeler(kutu);
    // A path or a command in the message is copied from the box rather than typed again.
    kutu.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    kutu.exec();
}
