/*
 * Paints the fixed-size product panel and places the two product-name labels under the painted
 * logo. The constructor makes the labels children of the frame and stacks them in a column whose
 * top margin pushes them below the drawing. paintEvent draws the ground, the diagonal lines and
 * the envelope with its clock on each repaint, then lets QFrame draw its border. The child labels
 * are painted after this, so the words appear over the ground.
 */
#include "app/LogoPanel.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// Makes a horizontally centred label in a bold, italic 35-pixel font with black text; the parent
// passed in owns it.
QLabel* productName(const QString& text, QWidget* parent) {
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
    // The drawing uses fixed coordinates, so the size is fixed too: the 100-wide envelope at x 26
    // leaves 26 pixels on its left and 27 on its right in the 153-pixel width.
    setFixedSize(153, 321);
    setFrameShape(QFrame::StyledPanel);
    tarvoLabel_ = productName(QStringLiteral("Tarvo"), this);
    mailer_ = productName(QStringLiteral("Mailer"), this);
    tarvoLabel_->setObjectName(QStringLiteral("LabelTarvo"));
    mailer_->setObjectName(QStringLiteral("LabelMailer"));
    auto* column = new QVBoxLayout(this);
    // The 118-pixel top margin keeps the names clear of the logo, whose clock reaches down to y
    // 104 (its centre at 84 plus its radius of 20).
    column->setContentsMargins(4, 118, 4, 8);
    column->setSpacing(0);
    column->addWidget(tarvoLabel_);
    column->addWidget(mailer_);
    column->addStretch();
}

void LogoPanel::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Silver ground with a soft light from the top, stretched over the whole panel.
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0.0, QColor(232, 232, 232));
    background.setColorAt(0.5, QColor(192, 192, 192));
    background.setColorAt(1.0, QColor(168, 168, 168));
    p.fillRect(rect(), background);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    // Each line climbs 45 degrees over the full width, 12 pixels apart. Starting above the top
    // lets lines whose left end lies above the panel still cross its upper right part.
    for (int y = -height(); y < height(); y += 12) p.drawLine(0, y, width(), y + width());

    // The logo: an envelope with a clock, the program's two jobs.
    const QRectF envelope(26, 22, 100, 66);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(QColor(250, 250, 250));
    p.drawRoundedRect(envelope, 4, 4);
    QPainterPath flap;
    flap.moveTo(envelope.topLeft());
    // The flap's point sits at the envelope's centre x (76) and 38 below its top (y 60).
    flap.lineTo(envelope.center().x(), envelope.top() + 38);
    flap.lineTo(envelope.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);

    // The clock is centred at (120, 84), over the envelope's lower right corner. With a radius of
    // 20 it stays inside the 153-pixel width.
    const QPointF centre(envelope.right() - 6, envelope.bottom() - 4);
    p.setPen(QPen(QColor(0, 90, 0), 2));
    p.setBrush(QColor(60, 180, 60));
    p.drawEllipse(centre, 20, 20);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // One hand points 13 pixels straight up; the next line draws the shorter hand down and to the
    // right.
    p.drawLine(centre, centre + QPointF(0, -13));
    p.drawLine(centre, centre + QPointF(9, 4));

    // The base class is called last so the styled frame border lies over the gradient.
    QFrame::paintEvent(event);
}
