target_sources(racetimer_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ApplicationTitle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Cp1252.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HelpFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.cpp
)
# The settings file stands in for the registry on systems without one.
if(NOT WIN32)
    target_sources(racetimer_platform PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/FileRegistry.cpp
    )
endif()
