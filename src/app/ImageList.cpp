#include "app/ImageList.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {
// The pictures are drawn on a 16-unit grid and scaled, so the larger tray sizes stay sharp.
void cihaz(QPainter& p) {
    // A small monitor: frame, dark screen, foot.
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(190, 190, 190));
    p.drawRoundedRect(QRectF(0.5, 1.5, 12, 9), 1, 1);
    p.setBrush(QColor(30, 50, 80));
    p.drawRect(QRectF(2, 3, 9, 6));
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(QRectF(4.5, 10.5, 4, 2));
    p.drawRect(QRectF(2.5, 12.5, 8, 1.5));
}

void yesilOk(QPainter& p) {
    QPainterPath ok;
    ok.moveTo(8, 8);
    ok.lineTo(12, 8);
    ok.lineTo(12, 5);
    ok.lineTo(16, 10);
    ok.lineTo(12, 15);
    ok.lineTo(12, 12);
    ok.lineTo(8, 12);
    ok.closeSubpath();
    p.setPen(QPen(QColor(0, 90, 0), 0.8));
    p.setBrush(QColor(0, 200, 0));
    p.drawPath(ok);
}

void kirmiziNokta(QPainter& p) {
    p.setPen(QPen(QColor(120, 0, 0), 0.8));
    p.setBrush(QColor(230, 0, 0));
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
}

void uyariIsareti(QPainter& p) {
    QPainterPath ucgen;
    ucgen.moveTo(11.5, 5.5);
    ucgen.lineTo(16, 15.5);
    ucgen.lineTo(7, 15.5);
    ucgen.closeSubpath();
    p.setPen(QPen(QColor(110, 60, 0), 0.8));
    p.setBrush(QColor(255, 170, 0));
    p.drawPath(ucgen);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(QRectF(11, 8.5, 1, 4));
    p.drawRect(QRectF(11, 13.5, 1, 1));
}

void pencere(QPainter& p) {
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.setBrush(QColor(0, 70, 160));
    p.drawRect(QRectF(1.5, 2.5, 13, 3));
}

void carkDisli(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 100));
    const QPointF merkez(8, 8);
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(merkez);
        p.rotate(i * 45.0);
        p.drawRect(QRectF(-1.3, -7.5, 2.6, 4));
        p.restore();
    }
    p.drawEllipse(merkez, 5, 5);
    p.setBrush(Qt::white);
    p.drawEllipse(merkez, 2, 2);
}
}  // namespace

namespace ImageList1 {
QPixmap resim(int index, int boyut) {
    QPixmap pm(boyut, boyut);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(boyut / 16.0, boyut / 16.0);
    switch (index) {
        case Durdu:
            cihaz(p);
            kirmiziNokta(p);
            break;
        case Calisiyor:
            cihaz(p);
            yesilOk(p);
            break;
        case Error:
            cihaz(p);
            uyariIsareti(p);
            break;
        case Pencere:
            pencere(p);
            break;
        case Ayarlar:
            carkDisli(p);
            break;
        default:
            break;
    }
    return pm;
}

QIcon ikon(int index) {
    QIcon ikon;
    for (int boyut : {16, 22, 24, 32, 48}) ikon.addPixmap(resim(index, boyut));
    return ikon;
}
}  // namespace ImageList1
