#pragma once

#include "base/Color.h"

#include <QPushButton>

// The big coloured command buttons. A mouse press acts at once (mouseDown) and produces no click
// on release; the keyboard (Space, and Enter where autoDefault is set) still clicks. A button set
// to act on the click instead behaves as an ordinary push button: only a left press released
// over it clicks, and it sends no mouseDown.
class ColorButton : public QPushButton {
    Q_OBJECT
public:
    ColorButton(const QString& caption, QWidget* parent);

    Color color() const { return color_; }
    void setColor(Color color);
    bool actsOnPress() const { return actsOnPress_; }
    void setActsOnPress(bool onPress) { actsOnPress_ = onPress; }

signals:
    void mouseDown();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Color color_ = Colors::ButtonFace;
    bool held_ = false;
    bool actsOnPress_ = true;
};
