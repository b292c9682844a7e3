/*
 * Draws the tray and window icons with QPainter instead of loading image files. Each picture is a
 * set of shapes on a 16-unit grid, and image scales the painter so the same shapes fill any pixmap
 * size. The three status pictures put a small monitor behind a red dot, a green arrow or a warning
 * sign. icon bundles five sizes into one QIcon so the platform can pick the nearest.
 */
#include "app/ImageList.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {
// The pictures are drawn on a 16-unit grid and scaled, so the larger tray sizes stay sharp.
void device(QPainter& p) {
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

void greenTick(QPainter& p) {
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

void redDot(QPainter& p) {
    p.setPen(QPen(QColor(120, 0, 0), 0.8));
    p.setBrush(QColor(230, 0, 0));
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
}

void warningSign(QPainter& p) {
    QPainterPath triangle;
    triangle.moveTo(11.5, 5.5);
    triangle.lineTo(16, 15.5);
    triangle.lineTo(7, 15.5);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(110, 60, 0), 0.8));
    p.setBrush(QColor(255, 170, 0));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(QRectF(11, 8.5, 1, 4));
    p.drawRect(QRectF(11, 13.5, 1, 1));
}

void window(QPainter& p) {
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.setBrush(QColor(0, 70, 160));
    p.drawRect(QRectF(1.5, 2.5, 13, 3));
}

void gearWheel(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 100));
    const QPointF centre(8, 8);
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(centre);
        // Eight teeth, one every 45 degrees: each is drawn pointing up from the centre and rotated
        // into place, and save and restore keep the rotations from adding up.
        p.rotate(i * 45.0);
        p.drawRect(QRectF(-1.3, -7.5, 2.6, 4));
        p.restore();
    }
    p.drawEllipse(centre, 5, 5);
    p.setBrush(Qt::white);
    p.drawEllipse(centre, 2, 2);
}
}  // namespace

namespace ImageList1 {
QPixmap image(int index, int size) {
    QPixmap pm(size, size);
    // Filled with transparent first, because a new QPixmap's content is undefined and the shapes
    // don't cover the whole square.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A size of 32 gives a factor of 2, so the 16-unit grid covers the whole 32-pixel pixmap.
    p.scale(size / 16.0, size / 16.0);
    switch (index) {
        case Stopped:
            device(p);
            redDot(p);
            break;
        case Running:
            device(p);
            greenTick(p);
            break;
        case Error:
            device(p);
            warningSign(p);
            break;
        case Window:
            window(p);
            break;
        case Settings:
            gearWheel(p);
            break;
        // An unknown index leaves the pixmap fully transparent.
        default:
            break;
    }
    return pm;
}

QIcon icon(int index) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) icon.addPixmap(image(index, size));
    return icon;
}
}  // namespace ImageList1
