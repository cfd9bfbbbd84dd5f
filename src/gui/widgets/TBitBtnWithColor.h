#pragma once

#include "base/TColor.h"

#include <QPushButton>

// The big coloured command buttons. A mouse press acts at once (mouseDown) and produces no click
// on release; the keyboard (Space, and Enter where autoDefault is set) still clicks. A button set
// to act on the click instead behaves as an ordinary push button: only a left press released
// over it clicks, and it sends no mouseDown.
class TBitBtnWithColor : public QPushButton {
    Q_OBJECT
public:
    TBitBtnWithColor(const QString& caption, QWidget* parent);

    TColor color() const { return color_; }
    void setColor(TColor color);
    bool actsOnPress() const { return actsOnPress_; }
    void setActsOnPress(bool onPress) { actsOnPress_ = onPress; }

signals:
    void mouseDown();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TColor color_ = Colors::clBtnFace;
    bool held_ = false;
    bool actsOnPress_ = true;
};
