/*
 * Building a WindowControls from a RaceWindow looks up its child widgets, actions and timers and
 * keeps them as plain pointers. The lookups run once, in the constructor, through the member
 * initialisers that call find(). A missing control records a test failure and leaves its pointer
 * null. The struct owns nothing and never looks again, so it must be made after the window has
 * built its controls and dropped before the window goes.
 */
#pragma once

#include "gui/RaceWindow.h"
#include "gui/widgets/ClockPanel.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/Led.h"
#include "gui/widgets/ProtocolGrid.h"
#include "gui/widgets/StartNumberComboBox.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

// The main window's controls, looked up by their object names as a tool or a test sees them.
struct WindowControls {
    explicit WindowControls(RaceWindow& w) : window(w) {}

    // The search covers the whole object tree below the window and needs both the name and the
    // type to match, so a control of another class counts as missing. ADD_FAILURE does not stop
    // the test, so one run reports every missing name.
    template <class T> T* find(const char* name) const {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        if (!found)
            ADD_FAILURE() << "the window has no " << name;
        return found;
    }

    // Has to stay above the pointers: members are initialised in declaration order, and each
    // find() below reads this reference.
    RaceWindow& window;
    QFrame* topBar = find<QFrame>("topBar");
    QPushButton* helpButton = find<QPushButton>("helpButton");
    QPushButton* settingsButton = find<QPushButton>("settingsButton");
    QLabel* dateLabel = find<QLabel>("dateLabel");
    QLabel* liveAddressLabel = find<QLabel>("liveAddressLabel");
    QFrame* bodyPanel = find<QFrame>("bodyPanel");
    QFrame* leftPanel = find<QFrame>("leftPanel");
    QWidget* clockOwner = find<QWidget>("clockOwner");
    ClockPanel* clockPanel = find<ClockPanel>("clockPanel");
    QToolButton* loadListButton = find<QToolButton>("loadListButton");
    QLabel* numberLabel = find<QLabel>("numberLabel");
    StartNumberComboBox* startNumberBox = find<StartNumberComboBox>("startNumberBox");
    ColorButton* startButton = find<ColorButton>("startButton");
    ColorButton* stopButton = find<ColorButton>("stopButton");
    ColorButton* endButton = find<ColorButton>("endButton");
    ColorButton* resetButton = find<ColorButton>("resetButton");
    Led* startLed = find<Led>("startLed");
    Led* stopLed = find<Led>("stopLed");
    QFrame* protocolPanel = find<QFrame>("protocolPanel");
    QLabel* protocolHeading = find<QLabel>("protocolHeading");
    QToolButton* loadButton = find<QToolButton>("loadButton");
    QToolButton* saveButton = find<QToolButton>("saveButton");
    QToolButton* printButton = find<QToolButton>("printButton");
    QToolButton* wordButton = find<QToolButton>("wordButton");
    QToolButton* spreadsheetButton = find<QToolButton>("spreadsheetButton");
    QToolButton* htmlButton = find<QToolButton>("htmlButton");
    ProtocolGrid* protocolGrid = find<ProtocolGrid>("protocolGrid");
    // Actions and timers are no widgets, but findChild reaches them as long as their parent chain
    // leads to the window.
    QAction* startItem = find<QAction>("startItem");
    QAction* stopItem = find<QAction>("stopItem");
    QAction* resetItem = find<QAction>("resetItem");
    QAction* settingsItem = find<QAction>("settingsItem");
    QAction* helpItem = find<QAction>("helpItem");
    QAction* helpKeyItem = find<QAction>("helpKeyItem");
    QAction* printItem = find<QAction>("printItem");
    QAction* takeBackItem = find<QAction>("takeBackItem");
    QTimer* dateTimer = find<QTimer>("dateTimer");
    QTimer* clockTimer = find<QTimer>("clockTimer");
};
