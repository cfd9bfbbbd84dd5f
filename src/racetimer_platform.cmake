# The real implementations of the outside seams. Their interfaces live with the layer that uses
# them; the factories (System*.h) in platform/; one source file per operating system.
if(WIN32)
    message(FATAL_ERROR "The Windows backends (tick counter, serial line, ...) are not written yet")
endif()

target_sources(racetimer_platform PRIVATE
    # Linux: tick counter, serial line (and RealtimeKit for its thread), settings file, boot
    # identity, office launcher.
    platform/linux/ComDeviceTable_linux.cpp
    platform/linux/FileRegistry.cpp
    platform/linux/LibreOfficeAutomation.cpp
    platform/linux/PosixSerialLine_linux.cpp
    platform/linux/RealtimeKitClient.cpp
    platform/linux/SystemAutomation_linux.cpp
    platform/linux/SystemBootId_linux.cpp
    platform/linux/SystemTickCounter_linux.cpp
    platform/linux/WaitInterrupter_linux.cpp

    # The desktop through Qt: programs and printers, file dialogs, the mouse cursor.
    platform/qt/QtFileDialogs.cpp
    platform/qt/QtScreenCursor.cpp
    platform/qt/QtShell.cpp
)
target_link_libraries(racetimer_platform PUBLIC Qt6::Gui Qt6::Widgets Qt6::PrintSupport)
# RealtimeKit on the system bus: real-time priority for the port's thread without an administrator.
target_link_libraries(racetimer_platform PRIVATE Qt6::DBus)

# The office bridge script lies beside the program, where the program looks for it.
configure_file(platform/linux/office/uno_bridge.py ${PROJECT_BINARY_DIR}/uno_bridge.py COPYONLY)
