# Build-time half of brugnafo_add_gtest_processes: lists a gtest binary's suites and writes the
# ctest file that runs each suite in one process, or a large suite in parts of at most
# `cases_per_process` cases (gtest's own sharding), each part writing its results as XML.
# SPDX-License-Identifier: GPL-2.0-or-later
#
# Variables: binary, prefix, cases_per_process (0: whole suites), timeout, results, output.
set(list_file "${output}.list.json")
file(REMOVE "${list_file}")
execute_process(COMMAND "${binary}" --gtest_list_tests "--gtest_output=json:${list_file}"
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT EXISTS "${list_file}")
  message(FATAL_ERROR "${binary} could not list its tests (${status}): ${errors}")
endif()
file(READ "${list_file}" listing)

# Quoted as a bracket argument; gtest names hold no "]=]".
function(bracketed text out)
  set(${out} "[=[${text}]=]" PARENT_SCOPE)
endfunction()

set(script "# Written by GtestProcesses.cmake from ${binary}'s list of tests.\n")
string(JSON suite_count LENGTH "${listing}" testsuites)
math(EXPR last_suite "${suite_count} - 1")
foreach(s RANGE ${last_suite})
  string(JSON suite GET "${listing}" testsuites ${s} name)
  string(JSON cases GET "${listing}" testsuites ${s} tests)
  set(parts 1)
  if(cases_per_process GREATER 0)
    math(EXPR parts "(${cases} + ${cases_per_process} - 1) / ${cases_per_process}")
  endif()
  string(REPLACE "/" "_" file_stem "${prefix}_${suite}")
  math(EXPR last_part "${parts} - 1")
  foreach(part RANGE ${last_part})
    set(name "${prefix}/${suite}")
    set(stem "${file_stem}")
    set(environment "")
    if(parts GREATER 1)
      math(EXPR number "${part} + 1")
      set(name "${name}-${number}of${parts}")
      set(stem "${stem}-${number}of${parts}")
      set(environment "GTEST_TOTAL_SHARDS=${parts};GTEST_SHARD_INDEX=${part}")
    endif()
    bracketed("${name}" quoted_name)
    bracketed("${binary}" quoted_binary)
    bracketed("--gtest_filter=${suite}.*" quoted_filter)
    bracketed("--gtest_output=xml:${results}/${stem}.xml" quoted_output)
    bracketed("${environment}" quoted_environment)
    string(APPEND script
      "add_test(${quoted_name} ${quoted_binary} ${quoted_filter} --gtest_brief=1 ${quoted_output})\n"
      "set_tests_properties(${quoted_name} PROPERTIES TIMEOUT ${timeout}"
      " ENVIRONMENT ${quoted_environment})\n")
  endforeach()
endforeach()
file(WRITE "${output}" "${script}")
