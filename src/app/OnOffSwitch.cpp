/*
 * Draws and runs the pill-shaped on/off switch. It is a checkable button that starts checked, and
 * a click flips it. On each toggle the toggled connection resets the button text to the state word
 * and schedules a repaint. paintEvent draws the track in the state colour, puts the knob on the
 * "on" or "off" side, and writes the word in the space the knob leaves free.
 */
#include "app/OnOffSwitch.h"

#include <QPainter>

OnOffSwitch::OnOffSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setChecked(true);
    setCursor(Qt::PointingHandCursor);
    // Without focus, the switch cannot be changed from the keyboard; a click is the only way.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::toggled, this, [this] {
        setText(stateText());
        update();
    });
    // setChecked(true) ran before the connect above, so the first text is set here directly.
    setText(stateText());
}

QString OnOffSwitch::stateText() const {
    return isChecked() ? QStringLiteral("Açık") : QStringLiteral("Kapalı");
}

QColor OnOffSwitch::stateColour() const {
    return isChecked() ? QColor(0, 160, 0) : QColor(210, 0, 0);
}

QSize OnOffSwitch::sizeHint() const {
    return QSize(84, 24);
}

void OnOffSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A radius of half the height gives round ends. With the 84x24 hint the track is 82x22, so r
    // is 11.
    const qreal r = track.height() / 2;
    p.setPen(QPen(stateColour().darker(140), 1));
    p.setBrush(stateColour());
    p.drawRoundedRect(track, r, r);

    // The knob sits on the side the state names: right when on, left when off.
    const qreal d = track.height() - 4;
    // With a 22-high track the knob is 18 across. When on, x = 83 − 18 − 2 = 63; when off, x = 3.
    const qreal x = isChecked() ? track.right() - d - 2 : track.left() + 2;
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(245, 245, 245));
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));

    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    QRectF textArea = track;
    // The text takes the side away from the knob. When on, it spans x 1 to 61; when off, x 23 to
    // 83.
    if (isChecked())
        textArea.setRight(x - 2);
    else
        textArea.setLeft(x + d + 2);
    p.drawText(textArea, Qt::AlignCenter, stateText());
}
