# The recovery file and the store that writes it on a thread of its own.
find_package(Threads REQUIRED)
target_sources(racetimer_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RecoveryFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecoveryStore.cpp
)
target_link_libraries(racetimer_core PUBLIC Threads::Threads)

if(NOT WIN32)
    target_sources(racetimer_platform PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/SystemBootId_linux.cpp
    )
endif()
