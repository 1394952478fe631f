# Reads src/program_modules.txt, the one list of the program's module directories and compile
# flags, into FEUILLOIR_MODULE_DIRECTORIES, FEUILLOIR_MODULE_FLAGS and
# FEUILLOIR_MODULE_CHARSET_FLAGS, and the version of the project() line of the top
# CMakeLists.txt into FEUILLOIR_VERSION. FEUILLOIR_ROOT is the source tree's top.
set(list_file ${FEUILLOIR_ROOT}/src/program_modules.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
file(STRINGS ${list_file} module_lines REGEX "^[a-z_]+ = ")
foreach(line IN LISTS module_lines)
  string(REGEX MATCH "^([a-z_]+) = (.*)$" matched "${line}")
  string(TOUPPER "${CMAKE_MATCH_1}" key)
  separate_arguments(value UNIX_COMMAND "${CMAKE_MATCH_2}")
  set(FEUILLOIR_MODULE_${key} ${value})
endforeach()
if(NOT FEUILLOIR_MODULE_DIRECTORIES)
  message(FATAL_ERROR "${list_file} names no module directory")
endif()

# The program's sources: every .cpp of the listed directories, without their subdirectories.
set(FEUILLOIR_MODULE_SOURCE_GLOBS)
foreach(directory IN LISTS FEUILLOIR_MODULE_DIRECTORIES)
  list(APPEND FEUILLOIR_MODULE_SOURCE_GLOBS ${FEUILLOIR_ROOT}/src/${directory}/*.cpp)
endforeach()

# The version the credits screen shows, from the one line that holds it (the fuzz build is a
# project of its own and reads it here too).
set(project_file ${FEUILLOIR_ROOT}/CMakeLists.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${project_file})
file(STRINGS ${project_file} project_line REGEX "^project\\(feuilloir VERSION [0-9.]+ ")
if(NOT project_line MATCHES "VERSION ([0-9.]+) ")
  message(FATAL_ERROR "${project_file} gives no project(feuilloir VERSION ...)")
endif()
set(FEUILLOIR_VERSION ${CMAKE_MATCH_1})
