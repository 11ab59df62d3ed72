# The in-memory image encoder used by decoding tests is third-party code with
# shifts of negative values; keep the sanitizers on our own code only.
set_source_files_properties(paint/image_writer.cpp PROPERTIES COMPILE_OPTIONS "-fno-sanitize=undefined")

# Test programs beyond the unit tests: the module's shape as a shared
# library, renders from several threads, and the brix command end to end.

# libbrix.so exports brix_get_api and nothing else.
add_executable(brix_module_shape_tests host/module_symbols_test.cpp)
target_link_libraries(brix_module_shape_tests PRIVATE GTest::gtest_main ${CMAKE_DL_LIBS})
target_include_directories(brix_module_shape_tests PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(brix_module_shape_tests PRIVATE BRIX_MODULE_PATH="$<TARGET_FILE:brix>")
add_dependencies(brix_module_shape_tests brix)
add_test(NAME module_shape COMMAND brix_module_shape_tests)

# Two threads rendering one animation; scripts/test.sh also builds this one
# alone under ThreadSanitizer.
add_executable(brix_thread_tests host/render_threads_test.cpp host/animation_threads_test.cpp)
target_compile_definitions(brix_thread_tests PRIVATE BRIX_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus")
target_link_libraries(brix_thread_tests PRIVATE brix_module GTest::gtest_main)
target_include_directories(brix_thread_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_test(NAME threads COMMAND brix_thread_tests)

# The brix command run end to end on the examples.
if(BRIX_TOOLS)
  add_executable(brix_tool_tests tools/brix_command_test.cpp)
  pkg_check_modules(WEBPDEMUX REQUIRED IMPORTED_TARGET libwebpdemux libwebp)
  pkg_check_modules(AVREAD REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
  target_link_libraries(brix_tool_tests PRIVATE GTest::gtest_main PkgConfig::LIBZIP PkgConfig::WEBPDEMUX
    PkgConfig::AVREAD ${GIF_LIBRARY})
  target_include_directories(brix_tool_tests SYSTEM PRIVATE ${STB_INCLUDE_DIR} ${RAPIDJSON_INCLUDE_DIR} ${GIF_INCLUDE_DIR})
  target_include_directories(brix_tool_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(brix_tool_tests PRIVATE
    BRIX_COMMAND="$<TARGET_FILE:brix_cli>"
    BRIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(BRIX_EXPRESSIONS)
    target_compile_definitions(brix_tool_tests PRIVATE BRIX_EXPRESSIONS=1)
  endif()
  add_dependencies(brix_tool_tests brix_cli brix)
  add_test(NAME tools COMMAND brix_tool_tests)

  # The command on archives, stickers and images beside a document.
  find_package(ZLIB REQUIRED)
  add_executable(brix_input_tests tools/brix_input_test.cpp)
  target_link_libraries(brix_input_tests PRIVATE GTest::gtest_main PkgConfig::LIBZIP ZLIB::ZLIB)
  target_include_directories(brix_input_tests SYSTEM PRIVATE ${STB_INCLUDE_DIR})
  target_include_directories(brix_input_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(brix_input_tests PRIVATE BRIX_COMMAND="$<TARGET_FILE:brix_cli>")
  add_dependencies(brix_input_tests brix_cli brix)
  add_test(NAME tools_input COMMAND brix_input_tests)
endif()

# Every script value of documents at every frame, printed exactly: diffing its
# output before and after a change to the script engine shows whether any
# script computes something else. A tool, not a test.
if(BRIX_EXPRESSIONS)
  add_executable(brix_script_values debug/script_values.cpp)
  target_link_libraries(brix_script_values PRIVATE brix_module)
endif()
