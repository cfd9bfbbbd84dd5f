target_sources(racetimer_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ApplicationTitle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Cp1252.cpp
)
