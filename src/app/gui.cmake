target_sources(racetimer_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RaceTimerApplication.cpp
)
