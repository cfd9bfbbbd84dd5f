# The results server: the pages, the JSON and the web socket for browsers on the race's network.
target_sources(racetimer_server PRIVATE
    server/ConnectionGate.cpp
    server/LiveServer.cpp
    server/LiveService.cpp
    server/pages/live_pages.qrc
)
