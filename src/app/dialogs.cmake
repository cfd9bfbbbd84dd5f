# Settings dialog and start-number box widgets.
target_sources(racetimer_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TCfgDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TStartNumberCombo.cpp
)
