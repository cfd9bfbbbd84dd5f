# The session: the model, the window and the seams put together, started up and shut down.
target_sources(racetimer_app PRIVATE
    app/RaceSession.cpp
)
