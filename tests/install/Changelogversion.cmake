# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package's version is the project's: a new project version needs
# its debian/changelog entry (dch -v VERSION), or the package would carry the old one.
#   cmake -DVERSION=x.y.z -DCHANGELOG=debian/changelog -P Changelogversion.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${CHANGELOG} first LIMIT_COUNT 1)
if(NOT first MATCHES "^zerariraru \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG}: the first line is not a zerariraru entry: ${first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} is at ${CMAKE_MATCH_1}, the project (CMakeLists.txt) at ${VERSION}: "
                      "add an entry for ${VERSION} to the changelog")
endif()
