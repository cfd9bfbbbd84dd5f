# cmake -DCHECKER=<CheckLayers.cmake> -DWORK_DIR=<dir> -DQT_CORE_DIRS=<dirs separated by |> -P CheckLayersTest.cmake
#
# Runs the layer check on small source trees, one per case, and compares its verdict.

cmake_minimum_required(VERSION 3.25)

# Each case: "<file>|<include line>|<expected complaint, or PASS>".
set(cases
    "timing/A.h|#include \"timing/ProtocolTable.h\"|PASS"
    "reports/A.cpp|#include <QString>|PASS"
    "recovery/A.cpp|#include <cerrno>|PASS"
    "base/A.h|#include \"base/FileEncoding.h\"|PASS"
    "timing/A.h|#include \"gui/RaceWindow.h\"|timing/A.h:1: gui/RaceWindow.h (folder above the model)"
    "settings/A.h|#  include \"platform/linux/FileRegistry.h\"|settings/A.h:1: platform/linux/FileRegistry.h (folder above the model)"
    "barrier/A.cpp|#include \"app/Main.h\"|barrier/A.cpp:1: app/Main.h (folder above the model)"
    "base/A.h|#include \"timing/ProtocolTable.h\"|base/A.h:1: timing/ProtocolTable.h (base includes only base)"
    "reports/A.cpp|#include <QWidget>|reports/A.cpp:1: QWidget (not a QtCore header)"
    "display/A.h|#include <QtGui/QColor>|display/A.h:1: QtGui/QColor (Qt module above QtCore)"
    "recovery/A.cpp|#include <sys/file.h>|recovery/A.cpp:1: sys/file.h (operating-system header)"
    "barrier/A.cpp|#include <unistd.h>|barrier/A.cpp:1: unistd.h (operating-system header)"
    "timing/A.cpp|#include <windows.h>|timing/A.cpp:1: windows.h (operating-system header)"
    "platform/linux/A.cpp|#include <unistd.h>|platform/linux/A.cpp (not named <Name>_linux.cpp)"
    "platform/windows/A_linux.cpp|#include <windows.h>|platform/windows/A_linux.cpp (not named <Name>_windows.cpp)"
    "platform/linux/A_linux.h|#pragma once|platform/linux/A_linux.h (header named with _linux)"
)

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
    math(EXPR index "${index} + 1")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 file)
    list(GET parts 1 include)
    list(GET parts 2 expected)
    set(tree ${WORK_DIR}/case${index})
    file(REMOVE_RECURSE ${tree})
    file(WRITE ${tree}/${file} "${include}\n")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} "-DQT_CORE_DIRS=${QT_CORE_DIRS}" -P ${CHECKER}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expected STREQUAL "PASS")
        if(NOT result EQUAL 0)
            string(APPEND failures "${file} with ${include}: refused, should pass:\n${output}\n")
        endif()
    else()
        string(FIND "${output}" "${expected}" at)
        if(result EQUAL 0 OR at EQUAL -1)
            string(APPEND failures "${file} with ${include}: expected \"${expected}\":\n${output}\n")
        endif()
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
