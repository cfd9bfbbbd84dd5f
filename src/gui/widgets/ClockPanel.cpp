/*
 * Shows a ClockFace through one child widget per clock element. Changes of time, accuracy and
 * display colours go to face_ first, then sync brings the widgets into line. It compares each
 * element with shown_, the state last pushed, so unchanged elements are not redrawn on a tick. The
 * panel's background takes a separate path through applyBackground.
 */
#include "gui/widgets/ClockPanel.h"

#include "gui/widgets/ClockLabel.h"
#include "gui/widgets/ClockLayout.h"
#include "gui/widgets/QtColor.h"
#include "gui/widgets/SevenSegmentDigit.h"

#include <QFont>

namespace {
QFont separatorFont() {
    QFont font("Times New Roman");
    font.setPixelSize(64);
    font.setBold(true);
    return font;
}

QFont unitFont() {
    QFont font("Arial");
    font.setPixelSize(19);
    font.setBold(true);
    return font;
}
} // namespace

ClockPanel::ClockPanel(QWidget* owner) : QWidget(owner) {
    setObjectName("PanelTimer");
    setAutoFillBackground(true);
    applyBackground();

    // The enum value doubles as the index into widgets_, shown_ and the layout's cell table, so
    // their orders must agree.
    for (int i = 0; i < kClockElementCount; ++i) {
        const auto e = static_cast<ClockElement>(i);
        QWidget* w = nullptr;
        // A new kind needs its own case, because w is dereferenced right after the switch.
        switch (ClockFace::kind(e)) {
        case ClockElementKind::Digit: {
            auto* digit = new SevenSegmentDigit(this);
            digit->setThickness(ClockLayout::kDigitThickness);
            digit->setSeparation(ClockLayout::kDigitSeparation);
            w = digit;
            break;
        }
        case ClockElementKind::SeparatorLabel: {
            auto* label = new ClockLabel(this);
            label->setFont(separatorFont());
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = label;
            break;
        }
        case ClockElementKind::UnitLabel: {
            auto* label = new ClockLabel(this);
            label->setFont(unitFont());
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            w = label;
            break;
        }
        }
        w->setObjectName(ClockFace::name(e));
        widgets_[i] = w;
    }
    // Runs after the loop because sync expects a widget for each element.
    sync();
}

void ClockPanel::showTime(int row, std::int32_t ms) {
    face_.showTime(row, ms);
    sync();
}

void ClockPanel::applyAccuracy(int a) {
    face_.applyAccuracy(a);
    sync();
}

void ClockPanel::applyDisplayColors() {
    face_.applyDisplayColors();
    sync();
}

void ClockPanel::setBackgroundColor(Color color) {
    face_.setBackgroundColor(color);
    applyBackground();
}

void ClockPanel::applyBackground() {
    QPalette p = palette();
    p.setColor(QPalette::Window, toQColor(face_.backgroundColor()));
    setPalette(p);
}

void ClockPanel::sync() {
    // The whole-seconds panel is 325 pixels wide, so cells further right, such as those at 344,
    // are clipped by it.
    const QRect panel = ClockLayout::panelRect(face_);
    if (geometry() != panel)
        setGeometry(panel);

    for (int i = 0; i < kClockElementCount; ++i) {
        const auto e = static_cast<ClockElement>(i);
        QWidget* w = widgets_[i];
        const QRect place = ClockLayout::cellRect(face_, e);
        // Checked apart from the state, since a format change can move the fraction's unit label
        // (346 for tenths, 366 for hundredths) even when its state is equal.
        if (!synced_ || w->geometry() != place)
            w->setGeometry(place);
        const ClockElementState& s = face_.element(e);
        ClockElementState& was = shown_[i];
        if (synced_ && s == was)
            continue;
        if (auto* digit = qobject_cast<SevenSegmentDigit*>(w)) {
            digit->setValue(s.value);
            digit->setColorOn(s.foreground);
            digit->setColorOff(s.colorOff);
            digit->setColor(s.background);
        } else if (auto* label = qobject_cast<ClockLabel*>(w)) {
            if (!synced_ || s.caption != was.caption)
                label->setText(QString::fromStdString(s.caption));
            label->setFontColor(s.foreground);
        }
        // Compared with the stored state, not isVisible(), which is also false while a parent is
        // hidden.
        if (!synced_ || s.visible != was.visible)
            w->setVisible(s.visible);
        // Stored last, because the caption and visibility tests above still need the old values.
        was = s;
    }
    synced_ = true;
}
