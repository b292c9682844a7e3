#include "app/LogoPanel.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
QLabel* urunAdi(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(35);
    f.setBold(true);
    f.setItalic(true);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
    l->setAlignment(Qt::AlignHCenter);
    return l;
}
}  // namespace

LogoPanel::LogoPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("LogoPanel"));
    setFixedSize(153, 321);
    setFrameShape(QFrame::StyledPanel);
    tarvo_ = urunAdi(QStringLiteral("Tarvo"), this);
    mailer_ = urunAdi(QStringLiteral("Mailer"), this);
    tarvo_->setObjectName(QStringLiteral("LabelTarvo"));
    mailer_->setObjectName(QStringLiteral("LabelMailer"));
    auto* dikey = new QVBoxLayout(this);
    dikey->setContentsMargins(4, 118, 4, 8);
    dikey->setSpacing(0);
    dikey->addWidget(tarvo_);
    dikey->addWidget(mailer_);
    dikey->addStretch();
}

void LogoPanel::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Silver ground with a soft light from the top, stretched over the whole panel.
    QLinearGradient zemin(0, 0, 0, height());
    zemin.setColorAt(0.0, QColor(232, 232, 232));
    zemin.setColorAt(0.5, QColor(192, 192, 192));
    zemin.setColorAt(1.0, QColor(168, 168, 168));
    p.fillRect(rect(), zemin);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    for (int y = -height(); y < height(); y += 12) p.drawLine(0, y, width(), y + width());

    // The logo: an envelope with a clock, the program's two jobs.
    const QRectF zarf(26, 22, 100, 66);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(QColor(250, 250, 250));
    p.drawRoundedRect(zarf, 4, 4);
    QPainterPath kapak;
    kapak.moveTo(zarf.topLeft());
    kapak.lineTo(zarf.center().x(), zarf.top() + 38);
    kapak.lineTo(zarf.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(kapak);

    const QPointF merkez(zarf.right() - 6, zarf.bottom() - 4);
    p.setPen(QPen(QColor(0, 90, 0), 2));
    p.setBrush(QColor(60, 180, 60));
    p.drawEllipse(merkez, 20, 20);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(merkez, merkez + QPointF(0, -13));
    p.drawLine(merkez, merkez + QPointF(9, 4));

    QFrame::paintEvent(event);
}
