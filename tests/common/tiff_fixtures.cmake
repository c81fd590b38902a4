# TIFF fixtures written at test time; also used by the demo tool and the benchmarks.
add_library(quorvex_test_tiff STATIC ${CMAKE_CURRENT_LIST_DIR}/tiff_fixtures.cpp)
target_include_directories(quorvex_test_tiff PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quorvex_test_tiff PUBLIC quorvex_imaging TIFF::TIFF)
find_package(ZLIB REQUIRED)
target_link_libraries(quorvex_test_tiff PRIVATE ZLIB::ZLIB)
