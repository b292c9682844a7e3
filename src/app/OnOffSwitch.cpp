#include "app/OnOffSwitch.h"

#include <QPainter>

OnOffSwitch::OnOffSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setChecked(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::toggled, this, [this] {
        setText(durumYazisi());
        update();
    });
    setText(durumYazisi());
}

QString OnOffSwitch::durumYazisi() const {
    return isChecked() ? QStringLiteral("Açık") : QStringLiteral("Kapalı");
}

QColor OnOffSwitch::durumRengi() const {
    return isChecked() ? QColor(0, 160, 0) : QColor(210, 0, 0);
}

QSize OnOffSwitch::sizeHint() const {
    return QSize(84, 24);
}

void OnOffSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF yuva = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal r = yuva.height() / 2;
    p.setPen(QPen(durumRengi().darker(140), 1));
    p.setBrush(durumRengi());
    p.drawRoundedRect(yuva, r, r);

    // The knob sits on the side the state names: right when on, left when off.
    const qreal d = yuva.height() - 4;
    const qreal x = isChecked() ? yuva.right() - d - 2 : yuva.left() + 2;
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(245, 245, 245));
    p.drawEllipse(QRectF(x, yuva.top() + 2, d, d));

    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    QRectF yaziAlani = yuva;
    if (isChecked())
        yaziAlani.setRight(x - 2);
    else
        yaziAlani.setLeft(x + d + 2);
    p.drawText(yaziAlani, Qt::AlignCenter, durumYazisi());
}
