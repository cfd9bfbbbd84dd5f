# Widgets, dialogs and the main window: they show state and forward input to the model.
add_library(racetimer_gui STATIC)
target_sources(racetimer_gui PRIVATE
    gui/HelpFile.cpp
    gui/LedBarrierView.cpp
    gui/RaceTimerApplication.cpp
    gui/RaceWindow.cpp
    gui/RaceWindowCorrections.cpp
    gui/RaceWindowWidgets.cpp
    gui/icons.qrc

    gui/dialogs/AssignFinishDialog.cpp
    gui/dialogs/CorrectionInputDialog.cpp
    gui/dialogs/HelpWindow.cpp
    gui/dialogs/LiveQrDialog.cpp
    gui/dialogs/SettingsDialog.cpp
    gui/dialogs/YesNoDialog.cpp

    gui/widgets/ClockLabel.cpp
    gui/widgets/ClockPanel.cpp
    gui/widgets/ColorButton.cpp
    gui/widgets/ElidedLabel.cpp
    gui/widgets/Led.cpp
    gui/widgets/OpenFinishList.cpp
    gui/widgets/ProtocolGrid.cpp
    gui/widgets/QrCodeImage.cpp
    gui/widgets/QtColor.cpp
    gui/widgets/SevenSegmentDigit.cpp
    gui/widgets/StartNoticeList.cpp
    gui/widgets/StartNumberComboBox.cpp
)
target_link_libraries(racetimer_gui PUBLIC racetimer_core Qt6::Gui Qt6::Widgets Qt6::PrintSupport
                                           Qt6::Svg)
# The QR code of the live results' address.
target_link_libraries(racetimer_gui PRIVATE PkgConfig::QRENCODE)
