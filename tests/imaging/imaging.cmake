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
          ${CMAKE_CURRENT_LIST_DIR}/test_page_bounds.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_one_strip_scans.cpp
  LIBS quorvex_imaging quorvex_test_tiff quorvex_rtl
  LABELS imaging)

# The loader's fuzz corpus, replayed through the fuzz target's own entry
# (most telling in the ASan build). One test per file: a changed corpus
# rebuilds the test so that its list of tests is found anew.
file(GLOB tiff_load_corpus CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/corpus/tiff_load/*)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/test_fuzz_corpus.cpp PROPERTIES OBJECT_DEPENDS "${tiff_load_corpus}")
quorvex_add_test(test_tiff_load_corpus
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_fuzz_corpus.cpp
          ${CMAKE_SOURCE_DIR}/fuzz/tiff_load_entry.cpp
  LIBS quorvex_imaging quorvex_test_tiff quorvex_rtl
  LABELS imaging)
target_include_directories(test_tiff_load_corpus PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
target_compile_definitions(test_tiff_load_corpus PRIVATE
  QUORVEX_TIFF_LOAD_CORPUS="${CMAKE_SOURCE_DIR}/fuzz/corpus/tiff_load")
