# Tests of the settings dialog and the start-number box.
racetimer_add_gui_test(dialogs_tests
    ${CMAKE_CURRENT_LIST_DIR}/CfgDialogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StartNumberComboTest.cpp
)
