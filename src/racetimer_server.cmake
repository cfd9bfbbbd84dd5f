# The results server: the pages, the JSON and the web socket for browsers on the race's network.
add_library(racetimer_server STATIC)
target_sources(racetimer_server PRIVATE
    server/ConnectionGate.cpp
    server/LiveServer.cpp
    server/LiveService.cpp
    server/pages/live_pages.qrc
)
target_link_libraries(racetimer_server PUBLIC racetimer_core Qt6::Network Qt6::HttpServer
                                              Qt6::WebSockets)
