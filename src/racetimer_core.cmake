# The model of every subsystem: QtCore at most, no widget and no operating-system header.
# tests/layers.cmake checks the includes of these folders.
find_package(Threads REQUIRED)

target_sources(racetimer_core PRIVATE
    # What every layer may use.
    base/ApplicationTitle.cpp
    base/BackgroundWriter.cpp
    base/FileEncoding.cpp
    base/Utf8Text.cpp
    base/CsvField.cpp
    base/PostedCalls.cpp
    base/StrictInt.cpp
    base/TextLines.cpp
    base/WholeFile.cpp
    # The file writes every layer's files go through: atomic, flushed, their names.
    base/files/AtomicFileWriter.cpp
    base/files/TimeStampName.cpp

    # Protocol table, race control, ranking, start-number entry, start list.
    timing/ProtocolTable.cpp
    timing/RaceControl.cpp
    timing/Ranking.cpp
    timing/StartList.cpp
    timing/StartNumberEntry.cpp

    # Time text and what the clock panels show.
    display/ClockFace.cpp
    display/TimeText.cpp

    # Light-barrier trigger, port component, edge values.
    barrier/LightBarrier.cpp
    barrier/LineEdge.cpp
    barrier/ScanComPorts.cpp
    barrier/SerialPortWatcher.cpp

    # Files and reports; the office exports written against the automation seam.
    reports/Automation.cpp
    reports/CommaList.cpp
    reports/CsvFile.cpp
    reports/DialogFileTypes.cpp
    reports/ExportButtons.cpp
    reports/HtmlReport.cpp
    reports/OfficeExportRunner.cpp
    reports/OfficeExports.cpp
    reports/ProtocolFile.cpp
    reports/SpreadsheetWriter.cpp
    reports/WordExport.cpp

    # Settings behind the registry seam.
    settings/SettingsStore.cpp

    # The recovery file and the store that writes it on a thread of its own.
    recovery/RecoveryFile.cpp
    recovery/CrashRecovery.cpp
    recovery/RecoveryStore.cpp
    recovery/SessionRecovery.cpp

    # The race journal, written on a thread of its own.
    journal/JournalEntry.cpp
    journal/RaceJournal.cpp

    # The protocol and the race clock as the results pages on the network see them.
    live/LivePublisher.cpp
    live/LiveSnapshot.cpp
)
target_link_libraries(racetimer_core PUBLIC Threads::Threads)

# The system calls the model cannot do without and no test fakes: the in-place write behind
# every file write, the recovery lock and the data folder, the journal's flushed append.
# Declared in the model folders.
if(WIN32)
    message(FATAL_ERROR "The Windows file backends are not written yet")
endif()
target_sources(racetimer_core PRIVATE
    platform/linux/InPlaceWrite_linux.cpp
    platform/linux/RecoveryLock_linux.cpp
    platform/linux/DurableAppend_linux.cpp
)
