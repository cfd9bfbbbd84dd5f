target_sources(racetimer_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HelpWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RaceTimerApplication.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TBitBtnWithColor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TFDlgYesNo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TFormMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TSortGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icons.qrc
)

# The desktop's programs and printers: real implementation of the shell seam.
target_sources(racetimer_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QtFileDialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QtShell.cpp
)
target_link_libraries(racetimer_platform PUBLIC Qt6::Gui Qt6::Widgets Qt6::PrintSupport)

