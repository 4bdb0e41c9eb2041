# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts under the prefix: the two programs, biostool's picture decoder, their manual pages and
# their bash completions, in the places that GNUInstallDirs names. Tests, benchmarks, fuzz
# targets and the sample stay in the build folder.
include(GNUInstallDirs)

install(TARGETS bioslogo biostool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# biostool's picture decoder, which only biostool runs.
install(TARGETS bioslogo-picture-decoder RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/bioslogo)

# The licence: Debian's machine-readable copyright file, where Debian keeps it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages, written in scdoc (docs/*.scd) and turned into roff by the build.
option(BIOSLOGO_MANPAGES "Build and install the manual pages (needs scdoc)" ON)
if(BIOSLOGO_MANPAGES)
  find_program(SCDOC_PROGRAM scdoc)
  if(NOT SCDOC_PROGRAM)
    message(WARNING "scdoc not found: the manual pages are not built "
                    "(apt-get install scdoc, or -DBIOSLOGO_MANPAGES=OFF)")
  else()
    set(BIOSLOGO_MAN_DIR ${PROJECT_BINARY_DIR}/man)
    set(BIOSLOGO_MAN_PAGES)
    foreach(page bioslogo.1 biostool.1)
      set(source ${PROJECT_SOURCE_DIR}/docs/${page}.scd)
      set(roff ${BIOSLOGO_MAN_DIR}/${page})
      add_custom_command(
        OUTPUT ${roff}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${BIOSLOGO_MAN_DIR}
        COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC_PROGRAM} -DPAGE_SOURCE=${source} -DPAGE_OUTPUT=${roff}
                -DVERSION=${PROJECT_VERSION} -DDOCDIR=${CMAKE_INSTALL_FULL_DOCDIR}
                -P ${CMAKE_CURRENT_LIST_DIR}/scdoc.cmake
        DEPENDS ${source} ${CMAKE_CURRENT_LIST_DIR}/scdoc.cmake
        COMMENT "Manual page ${page}"
        VERBATIM)
      list(APPEND BIOSLOGO_MAN_PAGES ${roff})
    endforeach()
    add_custom_target(manpages ALL DEPENDS ${BIOSLOGO_MAN_PAGES})
    install(FILES ${BIOSLOGO_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    # The pages name the copyright file under the prefix of the build; an installation into
    # another prefix (`cmake --install --prefix`, the Debian package's /usr) names its own.
    if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_DOCDIR}")
      install(CODE "
        foreach(page bioslogo.1 biostool.1)
          set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/\${page}\")
          file(READ \"\${installed}\" text)
          string(REPLACE \"${CMAKE_INSTALL_FULL_DOCDIR}/\"
                 \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/\" text \"\${text}\")
          file(WRITE \"\${installed}\" \"\${text}\")
        endforeach()")
    endif()
  endif()
endif()

# Bash completions, found by bash-completion under the program's own name. Their placement
# codes are those of the table in core/placement.h, read from it here: biostool's with "a"
# (the code that stands for a2) before the a codes, bioslogo's as slash options with /a and /f.
file(STRINGS ${PROJECT_SOURCE_DIR}/core/placement.h placement_lines
     REGEX "^ *\\{\"[a-z0-9]+\", 0x[0-9A-Fa-f]+, \"")
set(BIOSTOOL_PLACEMENT_CODES "")
set(BIOSLOGO_PLACEMENT_OPTIONS /a /f)
foreach(line IN LISTS placement_lines)
  string(REGEX REPLACE "^ *\\{\"([a-z0-9]+)\".*" "\\1" code "${line}")
  if(code MATCHES "^a" AND NOT "a" IN_LIST BIOSTOOL_PLACEMENT_CODES)
    list(APPEND BIOSTOOL_PLACEMENT_CODES a)
  endif()
  list(APPEND BIOSTOOL_PLACEMENT_CODES ${code})
  list(APPEND BIOSLOGO_PLACEMENT_OPTIONS /${code})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/core/placement.h)
list(LENGTH placement_lines placement_count)
if(placement_count LESS 2)
  message(FATAL_ERROR "core/placement.h: no placement table found for the completions")
endif()
list(JOIN BIOSTOOL_PLACEMENT_CODES " " BIOSTOOL_PLACEMENT_CODES)
list(JOIN BIOSLOGO_PLACEMENT_OPTIONS " " BIOSLOGO_PLACEMENT_OPTIONS)
set(BIOSLOGO_COMPLETIONS_BUILD_DIR ${PROJECT_BINARY_DIR}/completions)
set(BIOSLOGO_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
foreach(program bioslogo biostool)
  configure_file(${PROJECT_SOURCE_DIR}/completions/${program}.bash.in
                 ${BIOSLOGO_COMPLETIONS_BUILD_DIR}/${program}.bash @ONLY)
  install(FILES ${BIOSLOGO_COMPLETIONS_BUILD_DIR}/${program}.bash
          DESTINATION ${BIOSLOGO_COMPLETIONS_DIR} RENAME ${program})
endforeach()

if(BIOSLOGO_TESTS)
  add_test(NAME completions.bash
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/shell/completion_test.sh
                   ${BIOSLOGO_COMPLETIONS_BUILD_DIR}/biostool.bash
                   ${BIOSLOGO_COMPLETIONS_BUILD_DIR}/bioslogo.bash)
endif()
