racetimer_add_test(app_tests
    ${CMAKE_CURRENT_LIST_DIR}/AppCoreTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HelpFileTest.cpp
)

racetimer_add_test(settings_tests
    ${CMAKE_CURRENT_LIST_DIR}/SettingsStoreTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileRegistryTest.cpp
)
target_link_libraries(settings_tests PRIVATE racetimer_platform)
