# The sharing codecs, built in the same sub-build.
foreach(target json-parser-fuzz base64-decode-fuzz)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus-${target})
  file(MAKE_DIRECTORY ${corpus})
  if(target STREQUAL json-parser-fuzz)
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds-json)
  else()
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds-base64)
  endif()
  add_test(NAME ${target}
    COMMAND ${CMAKE_CURRENT_BINARY_DIR}/clang-build/${target} -max_total_time=15 -timeout=5 -rss_limit_mb=2048
            -print_final_stats=1 ${corpus} ${seeds}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${target} PROPERTIES LABELS fuzz TIMEOUT 90
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
endforeach()
