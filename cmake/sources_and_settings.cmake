# What every CMake build (the top one, the fuzz build and the web page) takes from one place:
# the program's module directories, compile flags and version from src/program_modules.txt (as
# FEUILLOIR_MODULE_<NAME> and FEUILLOIR_VERSION), the program's source globs, and the virtual
# PC's and each host's sources and include folders. FEUILLOIR_ROOT is the source tree's top.
set(list_file ${FEUILLOIR_ROOT}/src/program_modules.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
file(STRINGS ${list_file} module_lines REGEX "^[a-z_]+ = ")
foreach(line IN LISTS module_lines)
  string(REGEX MATCH "^([a-z_]+) = (.*)$" matched "${line}")
  string(TOUPPER "${CMAKE_MATCH_1}" key)
  separate_arguments(value UNIX_COMMAND "${CMAKE_MATCH_2}")
  set(FEUILLOIR_MODULE_${key} ${value})
endforeach()
if(NOT FEUILLOIR_MODULE_DIRECTORIES OR NOT FEUILLOIR_MODULE_RUN_TIME OR NOT FEUILLOIR_MODULE_VERSION)
  message(FATAL_ERROR "${list_file} names no module directory, run-time layer or version")
endif()
set(FEUILLOIR_VERSION ${FEUILLOIR_MODULE_VERSION})

# The program's sources: every .cpp of the listed directories and of the run-time layer's,
# without their subdirectories.
set(FEUILLOIR_PROGRAM_DIRECTORIES ${FEUILLOIR_MODULE_DIRECTORIES} ${FEUILLOIR_MODULE_RUN_TIME})
set(FEUILLOIR_MODULE_SOURCE_GLOBS)
foreach(directory IN LISTS FEUILLOIR_PROGRAM_DIRECTORIES)
  list(APPEND FEUILLOIR_MODULE_SOURCE_GLOBS ${FEUILLOIR_ROOT}/src/${directory}/*.cpp)
endforeach()

# The virtual PC's and the hosts' sources, and the include folders that each layer adds to the
# source root (src/, or the fuzz build's code page 850 copy of it).
file(GLOB FEUILLOIR_VPC_SOURCES CONFIGURE_DEPENDS ${FEUILLOIR_ROOT}/src/platform/vpc/*.cpp)
# With the one file that starts the virtual PC's helper threads, or never starts any.
include(${FEUILLOIR_ROOT}/cmake/helper_threads.cmake)
list(APPEND FEUILLOIR_VPC_SOURCES ${FEUILLOIR_THREAD_SOURCE})
set(FEUILLOIR_ACCESS_INCLUDES ${FEUILLOIR_ROOT}/src/platform/vpc/access)  # the program's far memory
set(FEUILLOIR_VPC_INCLUDES ${FEUILLOIR_ROOT}/src/platform/vpc ${FEUILLOIR_ACCESS_INCLUDES})
# The hosts: what they share (the files at the top of hosts/), then one folder each, in the
# same shape; each executable's main is its host's *_main.cpp, kept out of the host's sources.
set(host_directory ${FEUILLOIR_ROOT}/src/platform/hosts)
file(GLOB FEUILLOIR_SHARED_HOST_SOURCES CONFIGURE_DEPENDS ${host_directory}/*.cpp)
foreach(host terminal headless browser)
  string(TOUPPER ${host} name)
  file(GLOB FEUILLOIR_${name}_HOST_SOURCES CONFIGURE_DEPENDS ${host_directory}/${host}/*.cpp)
  list(FILTER FEUILLOIR_${name}_HOST_SOURCES EXCLUDE REGEX "_main\\.cpp$")
endforeach()
set(FEUILLOIR_TERMINAL_MAIN ${host_directory}/terminal/feuilloir_main.cpp)
set(FEUILLOIR_BROWSER_MAIN ${host_directory}/browser/browser_main.cpp)
# The native builds' hosts (the terminal's, and the headless one of the tests, the tools and
# the benchmarks), and the page's, with the shared files each.
set(FEUILLOIR_HOST_SOURCES ${FEUILLOIR_SHARED_HOST_SOURCES} ${FEUILLOIR_TERMINAL_HOST_SOURCES}
  ${FEUILLOIR_HEADLESS_HOST_SOURCES})
set(FEUILLOIR_HOST_INCLUDES ${host_directory} ${host_directory}/terminal ${host_directory}/headless)
list(APPEND FEUILLOIR_BROWSER_HOST_SOURCES ${FEUILLOIR_SHARED_HOST_SOURCES} ${FEUILLOIR_BROWSER_MAIN})
# The browser host's key decoder builds natively too: the tests check it beside the terminal's.
set(FEUILLOIR_BROWSER_KEYS_SOURCES ${host_directory}/browser/browser_keys.cpp)
set(FEUILLOIR_BROWSER_HOST_INCLUDES ${host_directory} ${host_directory}/browser)
