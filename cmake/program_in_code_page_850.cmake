# For compilers that keep string literals in the source's own bytes (clang has no
# -fexec-charset=IBM850): the program's sources and headers and the font data, copied under
# TREE in code page 850 by the transcoder, so that every build stores the program's texts in
# the bytes the GCC build's -fexec-charset=IBM850 gives them. Characters the code page lacks
# become '?', which only comments hold: the GCC build rejects them in literals.
#
#   program_in_code_page_850(TREE TRANSCODER TRANSCODER_DEPENDS SOURCES_VARIABLE)
#
# TRANSCODER runs on the build machine (a target of this build, or a path with the rule that
# makes it as TRANSCODER_DEPENDS). Sets SOURCES_VARIABLE to the copied .cpp files and defines
# the target program_in_code_page_850, which the compiling targets depend on. Needs
# sources_and_settings.cmake read first.
function(program_in_code_page_850 tree transcoder transcoder_depends sources_variable)
  set(globs ${FEUILLOIR_ROOT}/src/fontdata/*)
  foreach(directory IN LISTS FEUILLOIR_PROGRAM_DIRECTORIES)
    list(APPEND globs ${FEUILLOIR_ROOT}/src/${directory}/*.h ${FEUILLOIR_ROOT}/src/${directory}/*.cpp)
  endforeach()
  file(GLOB files CONFIGURE_DEPENDS RELATIVE ${FEUILLOIR_ROOT} ${globs})
  set(transcoded)
  set(sources)
  foreach(file ${files})
    add_custom_command(OUTPUT ${tree}/${file}
      COMMAND ${transcoder} ${FEUILLOIR_ROOT}/${file} ${tree}/${file}
      DEPENDS ${FEUILLOIR_ROOT}/${file} ${transcoder_depends} VERBATIM)
    list(APPEND transcoded ${tree}/${file})
    if(file MATCHES "\\.cpp$")
      list(APPEND sources ${tree}/${file})
    endif()
  endforeach()
  add_custom_target(program_in_code_page_850 DEPENDS ${transcoded})
  set(${sources_variable} ${sources} PARENT_SCOPE)
endfunction()
