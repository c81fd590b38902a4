# The image layer: TIFF loading, page processing, placement and PDF pages.
add_executable(make-test-tiff ${CMAKE_CURRENT_LIST_DIR}/make_test_tiff.cpp)
target_link_libraries(make-test-tiff PRIVATE quorvex_test_tiff)

quorvex_add_test(test_imaging
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_file_format.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_tiff_loading.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_page_processing.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_page_placement.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_page_pdf.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_fax_passthrough.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_fax_page_verdict.cpp
  LIBS quorvex_imaging quorvex_test_tiff quorvex_rtl
  LABELS imaging)

