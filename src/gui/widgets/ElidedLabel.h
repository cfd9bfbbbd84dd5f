#pragma once

#include <QLabel>

// A one-line label for outside text (a rider's name, his club): the whole text is its text(),
// and what does not fit its width is cut off at the end with "…" as it is painted, so a long
// text never reaches over the controls beside it. Always plain text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text as it is painted at the label's current width.
    QString shownText() const;
    // Its place is given by the window's layout, whatever the text's length.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
