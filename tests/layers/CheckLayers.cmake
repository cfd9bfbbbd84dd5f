# cmake -DSOURCE_DIR=<src> -DQT_CORE_DIRS=<dirs separated by |> -P CheckLayers.cmake
#
# Fails when a model file includes something the model must not know: a folder above the model
# (gui/, platform/, app/), a Qt header outside QtCore (widgets, painting) or an operating-system
# header. base/ may include only base/. Every offending line is printed as
# "<file>:<line>: <include> (<reason>)". Also fails when a file of platform/<os>/ is named
# against the platform rule below.

cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" QT_CORE_DIRS "${QT_CORE_DIRS}")

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR not given")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(model_folders base timing display barrier reports settings recovery journal live)
# Headers of the C library and POSIX that C++ does not provide; <cerrno>, <ctime> stay allowed.
set(os_header_regex
    "^(unistd|fcntl|termios|pthread|signal|sched|poll|dlfcn|time|windows|winbase|io|direct)\\.h$|^(sys|linux|asm|arpa|netinet)/")

set(violations "")
set(checked 0)
foreach(folder IN LISTS model_folders)
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    list(SORT files)
    list(LENGTH files count)
    math(EXPR checked "${checked} + ${count}")
    foreach(file IN LISTS files)
        file(STRINGS ${SOURCE_DIR}/${file} lines)
        set(number 0)
        foreach(line IN LISTS lines)
            math(EXPR number "${number} + 1")
            if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
                continue()
            endif()
            set(quote "${CMAKE_MATCH_1}")
            set(header "${CMAKE_MATCH_2}")
            set(reason "")
            if(quote STREQUAL "\"")
                string(REGEX MATCH "^[^/]+" top "${header}")
                if(folder STREQUAL "base" AND NOT top STREQUAL "base")
                    set(reason "base includes only base")
                elseif(NOT top IN_LIST model_folders)
                    set(reason "folder above the model")
                endif()
            elseif(header MATCHES "^Qt[A-Za-z]+/")
                if(NOT header MATCHES "^QtCore/")
                    set(reason "Qt module above QtCore")
                endif()
            elseif(header MATCHES "^Q[A-Za-z]+$")
                set(found FALSE)
                foreach(dir IN LISTS QT_CORE_DIRS)
                    if(EXISTS "${dir}/${header}")
                        set(found TRUE)
                    endif()
                endforeach()
                if(NOT found)
                    set(reason "not a QtCore header")
                endif()
            elseif(header MATCHES "${os_header_regex}")
                set(reason "operating-system header")
            endif()
            if(reason)
                string(APPEND violations "${file}:${number}: ${header} (${reason})\n")
            endif()
        endforeach()
    endforeach()
endforeach()

# The files of one operating system lie in platform/<os>/: its sources are named
# <Name>_<os>.cpp, its headers after their class, without the suffix. platform/qt/ is the
# desktop through Qt, no system's own.
file(GLOB system_folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/platform
     ${SOURCE_DIR}/platform/*)
list(SORT system_folders)
foreach(os IN LISTS system_folders)
    if(os STREQUAL "qt" OR NOT IS_DIRECTORY ${SOURCE_DIR}/platform/${os})
        continue()
    endif()
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/platform/${os}/*.cpp ${SOURCE_DIR}/platform/${os}/*.h)
    list(SORT files)
    foreach(file IN LISTS files)
        if(file MATCHES "\\.cpp$" AND NOT file MATCHES "_${os}\\.cpp$")
            string(APPEND violations "${file} (not named <Name>_${os}.cpp)\n")
        elseif(file MATCHES "_${os}\\.h$")
            string(APPEND violations "${file} (header named with _${os})\n")
        endif()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "Files break the layer or the platform rule:\n${violations}")
endif()
# A wrong folder must not pass for a clean one.
if(checked EQUAL 0)
    message(FATAL_ERROR "No model files under ${SOURCE_DIR}")
endif()
message(STATUS "The model folders keep to their layer, the platform files to their rule")
