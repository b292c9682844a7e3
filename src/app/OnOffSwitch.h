#pragma once

#include <QAbstractButton>

// The on/off switch of the countdown strip: "Açık" in green when on, "Kapalı" in red when off.
// A click toggles it; toggled(bool) carries the new state.
class OnOffSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit OnOffSwitch(QWidget* parent = nullptr);

    QString stateText() const;  // "Açık" or "Kapalı"
    QColor stateColour() const;    // green or red
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
