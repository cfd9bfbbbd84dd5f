# The operating system's side of the program. Its files are platform/<os>/<Name>_<os>.cpp (the
# headers there named after their class); the one condition below chooses the system.

# The system calls the model cannot do without and no test fakes: the in-place write behind
# every file write, the recovery lock and the data folder, the journal's flushed append. They
# are declared in the model folders (base/files/InPlaceWrite.h, recovery/RecoveryLock.h,
# journal/DurableAppend.h) and know QtCore only; racetimer_core links them.
add_library(racetimer_system_files STATIC)
target_include_directories(racetimer_system_files PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(racetimer_system_files PUBLIC Qt6::Core)

# The real implementations of the outside seams. Their interfaces live with the layer that uses
# them; the factories (System*.h) in platform/.
add_library(racetimer_platform STATIC)
target_sources(racetimer_platform PRIVATE
    # The desktop through Qt: programs and printers, file dialogs, the mouse cursor.
    platform/qt/QtFileDialogs.cpp
    platform/qt/QtScreenCursor.cpp
    platform/qt/QtShell.cpp
)
target_link_libraries(racetimer_platform PUBLIC racetimer_core Qt6::Gui Qt6::Widgets
                                                Qt6::PrintSupport)
# RealtimeKit on the system bus: real-time priority for the port's thread without an administrator.
target_link_libraries(racetimer_platform PRIVATE Qt6::DBus)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_sources(racetimer_system_files PRIVATE
        platform/linux/DurableAppend_linux.cpp
        platform/linux/InPlaceWrite_linux.cpp
        platform/linux/RecoveryLock_linux.cpp
    )
    target_sources(racetimer_platform PRIVATE
        # Tick counter and its alarm, serial line (and RealtimeKit and the real-time request for
        # their threads), settings file, boot identity, office launcher.
        platform/linux/ComDeviceTable_linux.cpp
        platform/linux/FileRegistry_linux.cpp
        platform/linux/LibreOfficeAutomation_linux.cpp
        platform/linux/PosixSerialLine_linux.cpp
        platform/linux/RealtimeKitClient_linux.cpp
        platform/linux/RealtimeTickAlarm_linux.cpp
        platform/linux/SystemAutomation_linux.cpp
        platform/linux/SystemBootId_linux.cpp
        platform/linux/SystemRegistry_linux.cpp
        platform/linux/SystemTickCounter_linux.cpp
        platform/linux/ThreadPriority_linux.cpp
        platform/linux/WaitInterrupter_linux.cpp
    )
    # The office bridge script lies beside the program, where the program looks for it.
    configure_file(platform/linux/office/uno_bridge.py ${PROJECT_BINARY_DIR}/uno_bridge.py
                   COPYONLY)
else()
    message(FATAL_ERROR "No backends for ${CMAKE_SYSTEM_NAME} are written yet (tick counter, "
                        "serial line, settings file, file calls, ...)")
endif()
