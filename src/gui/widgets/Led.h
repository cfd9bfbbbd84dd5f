#pragma once

#include "barrier/BarrierLed.h"

#include <QWidget>

// A round arming light, 16 x 16 pixels, always lit: red (LedKind::Red) or green (LedKind::Green).
// clicked() follows a left-button press and release on it.
class Led : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSize = 16;

    explicit Led(QWidget* parent = nullptr);

    LedKind kind() const { return kind_; }
    void setKind(LedKind kind);
    // The colour the LED is lit in.
    static QColor litColor(LedKind kind);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    LedKind kind_ = LedKind::Red;
    bool pressed_ = false;
};
