# The sharing codecs: JSON parser and writer, Base64 decoder.
file(GLOB json_srcs CONFIGURE_DEPENDS ${ZOVA_SOURCE_DIR}/src/share/json/*.cpp)
add_executable(json-parser-fuzz ${ZOVA_SOURCE_DIR}/fuzz/JsonParserFuzz.cpp ${json_srcs}
  ${ZOVA_SOURCE_DIR}/src/platform/Logging.cpp)
add_executable(base64-decode-fuzz ${ZOVA_SOURCE_DIR}/fuzz/Base64DecodeFuzz.cpp ${ZOVA_SOURCE_DIR}/src/share/GTMBase64.cpp)
foreach(target json-parser-fuzz base64-decode-fuzz)
  target_include_directories(${target} PRIVATE ${ZOVA_SOURCE_DIR}/src/share/json ${ZOVA_SOURCE_DIR}/src/share
    ${ZOVA_SOURCE_DIR}/src/platform)
  target_compile_options(${target} PRIVATE -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE Qt6::Core)
endforeach()
