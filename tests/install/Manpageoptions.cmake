# SPDX-License-Identifier: GPL-3.0-or-later
# A program's --help and its man page name the same long options (and, for
# zudtool, the same commands): a new option needs its manual, a removed one
# leaves none behind.
#   cmake -DPROGRAM=path -DMANPAGE=path.1 -P Manpageoptions.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help ERROR_VARIABLE help_err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${rc}): ${help_err}")
endif()
file(READ ${MANPAGE} man)
# troff writes a hyphen as \- .
string(REPLACE "\\-" "-" man "${man}")

string(REGEX MATCHALL "--[a-z][a-z-]*" help_options "${help}")
string(REGEX MATCHALL "--[a-z][a-z-]*" man_mentions "${man}")
# The options the page sets in bold at the start of a line or of a font change;
# an option of another command in the text (systemctl --now) is not among them.
string(REGEX MATCHALL "(\n\\.B[IR]? \"?|\\\\fB)--[a-z][a-z-]*" man_options "${man}")
list(TRANSFORM man_options REPLACE "^.*--" "--")
# Commands: the lines of the help that start with two spaces and a word.
string(REGEX MATCHALL "\n  [a-z][a-z]+ " help_commands "${help}")
list(TRANSFORM help_commands STRIP)
list(REMOVE_DUPLICATES help_options)
list(REMOVE_DUPLICATES man_options)
list(REMOVE_DUPLICATES help_commands)

set(faults)
foreach(option IN LISTS help_options)
  if(NOT option IN_LIST man_mentions)
    list(APPEND faults "${option} is in --help, not in the man page")
  endif()
endforeach()
foreach(option IN LISTS man_options)
  if(NOT option IN_LIST help_options)
    list(APPEND faults "${option} is in the man page, not in --help")
  endif()
endforeach()
foreach(command IN LISTS help_commands)
  if(NOT man MATCHES "\n\\.B[IR]? \"?${command}[ \"\n]")
    list(APPEND faults "command ${command} has no entry in the man page")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${MANPAGE} and ${PROGRAM} --help disagree:\n  ${text}")
endif()
list(LENGTH help_options n)
list(LENGTH help_commands c)
message(STATUS "${n} options and ${c} commands in both")
