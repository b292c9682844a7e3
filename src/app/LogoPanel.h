#pragma once

#include <QFrame>

class QLabel;

// The product panel at the left of the "İşlem" tab: silver ground with a drawn background,
// a logo at the top and the product name "Tarvo" / "Mailer" under it.
class LogoPanel : public QFrame {
    Q_OBJECT
public:
    explicit LogoPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* tarvoLabel_;
    QLabel* mailer_;
};
