racetimer_add_gui_test(mainwindow_tests
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProtocolCommandsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowWiringTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/YesNoDialogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ErrorBoundaryTest.cpp
)
