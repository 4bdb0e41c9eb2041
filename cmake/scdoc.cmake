# SPDX-License-Identifier: GPL-3.0-or-later
# Turns one scdoc page into roff:
#   cmake -DSCDOC=... -DPAGE_SOURCE=page.1.scd -DPAGE_OUTPUT=page.1 -DVERSION=x.y.z
#         -DDOCDIR=/usr/local/share/doc/bioslogo -P scdoc.cmake
# @PROJECT_VERSION@ in the page becomes the project's version, @DOCDIR@ the folder that the
# installation puts the copyright file in. Hyphenation is turned off,
# so that option names are never split across lines.
# @NAME@ in a quoted argument is text, not a variable.
cmake_policy(SET CMP0053 NEW)
foreach(var SCDOC PAGE_SOURCE PAGE_OUTPUT VERSION DOCDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "scdoc.cmake: ${var} is not set")
  endif()
endforeach()
file(READ "${PAGE_SOURCE}" text)
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" text "${text}")
string(REPLACE "@DOCDIR@" "${DOCDIR}" text "${text}")
file(WRITE "${PAGE_OUTPUT}.scd" "${text}")
execute_process(
  COMMAND "${SCDOC}"
  INPUT_FILE "${PAGE_OUTPUT}.scd"
  OUTPUT_VARIABLE roff
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
file(REMOVE "${PAGE_OUTPUT}.scd")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scdoc failed on ${PAGE_SOURCE}: ${errors}")
endif()
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" roff "${roff}")
# In bold text (option names, commands) a dash is a minus sign, as man pages write options:
# no line breaks after it, and it copies as the ASCII character.
string(REGEX MATCHALL "\\\\fB[^\\\\]*-[^\\\\]*\\\\fR" spans "${roff}")
list(REMOVE_DUPLICATES spans)
foreach(span IN LISTS spans)
  string(REPLACE "-" "\\-" minus "${span}")
  string(REPLACE "${span}" "${minus}" roff "${roff}")
endforeach()
file(WRITE "${PAGE_OUTPUT}" "${roff}")
