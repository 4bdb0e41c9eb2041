# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on its staged tree before it packs it: manual pages are gzipped as Debian
# keeps them (gzip -9n: no name or time stamp in the header, so the bytes do not change).
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()
