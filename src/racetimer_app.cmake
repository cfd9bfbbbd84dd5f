# The session: the model, the window and the seams put together, started up and shut down;
# the protocol panel's file and report commands it runs.
target_sources(racetimer_app PRIVATE
    app/LiveResults.cpp
    app/ProtocolPanelCommands.cpp
    app/RaceSession.cpp
)
