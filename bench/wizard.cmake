# SPDX-License-Identifier: GPL-3.0-or-later
# The download wizard's waits: processor time while waiting for the prompt,
# and the time of a paced download against the line time of its bytes.
if(ZUD_BUILD_GUI AND TARGET forms AND TARGET zuraz-sim)
  add_executable(wizard_bench ${CMAKE_CURRENT_LIST_DIR}/WizardBench.cpp)
  target_link_libraries(wizard_bench PRIVATE forms zurazsim_gen)
  target_compile_definitions(wizard_bench PRIVATE ZURAZ_SIM="$<TARGET_FILE:zuraz-sim>")
  add_dependencies(wizard_bench zuraz-sim)
endif()
