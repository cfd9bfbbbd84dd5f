# Widgets, dialogs and the main window: they show state and forward input to the model.
target_sources(racetimer_gui PRIVATE
    gui/HelpFile.cpp
    gui/LedBarrierView.cpp
    gui/ProtocolPanelCommands.cpp
    gui/RaceTimerApplication.cpp
    gui/TFormMain.cpp
    gui/TFormMainWidgets.cpp
    gui/icons.qrc

    gui/dialogs/HelpWindow.cpp
    gui/dialogs/TCfgDialog.cpp
    gui/dialogs/TFDlgYesNo.cpp

    gui/widgets/ClockLabel.cpp
    gui/widgets/QtColor.cpp
    gui/widgets/TBitBtnWithColor.cpp
    gui/widgets/TDigit.cpp
    gui/widgets/TLed.cpp
    gui/widgets/TPanelTimer.cpp
    gui/widgets/TSortGrid.cpp
    gui/widgets/TStartNumberCombo.cpp
)
