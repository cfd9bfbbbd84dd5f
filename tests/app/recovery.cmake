# The recovery file and its store.
racetimer_add_test(recovery_store_tests
    ${CMAKE_CURRENT_LIST_DIR}/RecoveryFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecoveryStoreTest.cpp
)
# Restore at start-up through the real window.
racetimer_add_gui_test(recovery_window_tests
    ${CMAKE_CURRENT_LIST_DIR}/RecoveryWindowTest.cpp
)
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/killtest ${CMAKE_CURRENT_BINARY_DIR}/killtest)
