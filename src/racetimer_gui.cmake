# Widgets, dialogs and the main window: they show state and forward input to the model.
target_sources(racetimer_gui PRIVATE
    gui/HelpFile.cpp
    gui/LedBarrierView.cpp
    gui/RaceTimerApplication.cpp
    gui/RaceWindow.cpp
    gui/RaceWindowWidgets.cpp
    gui/icons.qrc

    gui/dialogs/HelpWindow.cpp
    gui/dialogs/LiveQrDialog.cpp
    gui/dialogs/SettingsDialog.cpp
    gui/dialogs/YesNoDialog.cpp

    gui/widgets/ClockLabel.cpp
    gui/widgets/QtColor.cpp
    gui/widgets/ColorButton.cpp
    gui/widgets/SevenSegmentDigit.cpp
    gui/widgets/Led.cpp
    gui/widgets/ClockPanel.cpp
    gui/widgets/ProtocolGrid.cpp
    gui/widgets/QrCodeImage.cpp
    gui/widgets/StartNumberComboBox.cpp
)
