# quorvex_test_cupsd: starts and stops a private cupsd for a test binary.
add_library(quorvex_test_cupsd STATIC ${CMAKE_CURRENT_LIST_DIR}/cupsd_fixture.cpp)
target_include_directories(quorvex_test_cupsd PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(quorvex_test_cupsd PRIVATE
  QUORVEX_CUPSD_SCRIPT="${CMAKE_SOURCE_DIR}/scripts/cupsd/cupsd.sh")
target_link_libraries(quorvex_test_cupsd PUBLIC Cups::Cups quorvex_rtl GTest::gtest Threads::Threads)
