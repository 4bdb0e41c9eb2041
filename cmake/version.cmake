# SPDX-License-Identifier: GPL-3.0-or-later
# One version for the programs and the package: project(bioslogo VERSION ...) in
# CMakeLists.txt. The build turns it into bioslogo_version.h, which every target after this
# include finds as "bioslogo_version.h".
if(PROJECT_VERSION_PATCH STREQUAL "")
  set(PROJECT_VERSION_PATCH 0)
endif()
set(BIOSLOGO_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/bioslogo_version.h.in
  ${BIOSLOGO_GENERATED_DIR}/bioslogo_version.h @ONLY)
include_directories(${BIOSLOGO_GENERATED_DIR})
