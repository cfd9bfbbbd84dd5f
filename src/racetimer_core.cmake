# The model of every subsystem: QtCore at most, so a widget include here does not compile; no
# operating-system header either. tests/layers/CheckLayers.cmake checks the includes of these
# folders.
add_library(racetimer_core STATIC)
target_sources(racetimer_core PRIVATE
    # What every layer may use.
    base/ApplicationTitle.cpp
    base/BackgroundWriter.cpp
    base/CsvField.cpp
    base/FileEncoding.cpp
    base/PostedCalls.cpp
    base/StrictInt.cpp
    base/TextLines.cpp
    base/Utf8Text.cpp
    base/WholeFile.cpp
    # The file writes every layer's files go through: atomic, flushed, their names.
    base/files/AtomicFileWriter.cpp
    base/files/TimeStampName.cpp

    # Protocol table, race control, ranking, start-number entry, start list.
    timing/CategoryRanking.cpp
    timing/CompetitorStatus.cpp
    timing/OpenFinishTimes.cpp
    timing/ParticipantFile.cpp
    timing/Participants.cpp
    timing/ProtocolTable.cpp
    timing/RaceControl.cpp
    timing/RaceCorrections.cpp
    timing/RaceSchedule.cpp
    timing/Ranking.cpp
    timing/StartList.cpp
    timing/StartNumberEntry.cpp
    timing/StartSchedule.cpp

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
    recovery/CrashRecovery.cpp
    recovery/RecoveryFile.cpp
    recovery/RecoveryStore.cpp
    recovery/SessionRecovery.cpp

    # The race journal, written on a thread of its own.
    journal/JournalEntry.cpp
    journal/RaceJournal.cpp

    # The protocol and the race clock as the results pages on the network see them.
    live/LivePublisher.cpp
    live/LiveSnapshot.cpp
)
target_include_directories(racetimer_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                                                 ${PROJECT_BINARY_DIR}/generated)
# The program's version, from project(): base/ProgramVersion.h.
configure_file(base/ProgramVersion.h.in ${PROJECT_BINARY_DIR}/generated/base/ProgramVersion.h
               @ONLY)

find_package(Threads REQUIRED)
# The system calls the model cannot do without: racetimer_system_files (racetimer_platform.cmake).
target_link_libraries(racetimer_core PUBLIC Qt6::Core Threads::Threads racetimer_system_files)
