# The session: the model, the window and the seams put together, started up and shut down;
# the protocol panel's file and report commands it runs.
add_library(racetimer_app STATIC)
target_sources(racetimer_app PRIVATE
    app/LiveResults.cpp
    app/ProtocolPanelCommands.cpp
    app/RaceSession.cpp
    app/TimerTickAlarm.cpp
)
target_link_libraries(racetimer_app PUBLIC racetimer_gui racetimer_server)

# The program: main.cpp makes the real parts and hands them to the session. It lies at the top
# of the build folder, beside the office bridge script.
add_executable(racetimer app/main.cpp)
set_target_properties(racetimer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
target_link_libraries(racetimer PRIVATE racetimer_app racetimer_platform)
# The operator's manual lies beside the program, named like it.
add_custom_command(TARGET racetimer POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/docs/racetimer.html
            $<TARGET_FILE_DIR:racetimer>/racetimer-hilfe.html
    VERBATIM)
