# The print job run: listing, reports, TIFF printing.
quorvex_add_test(test_print_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_print_files.cpp
  LIBS quorvex_worker quorvex_test_tiff)
target_include_directories(test_print_files PRIVATE ${CMAKE_CURRENT_LIST_DIR})

quorvex_add_test(test_print_run
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_print_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_print_moves.cpp
  LIBS quorvex_worker quorvex_test_tiff quorvex_test_cupsd
  LABELS cups)
target_include_directories(test_print_run PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# Reports in a hot folder a second user may write.
quorvex_add_test(test_report_owners
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_report_owners.cpp
  LIBS quorvex_worker quorvex_test_tiff quorvex_test_cupsd
  LABELS cups)
target_include_directories(test_report_owners PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# A user's own faxes in a hot folder the print job shares.
quorvex_add_test(test_shared_hot_folder
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shared_hot_folder.cpp
  LIBS quorvex_worker quorvex_test_tiff quorvex_test_cupsd
  LABELS cups)
target_include_directories(test_shared_hot_folder PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The report parser's fuzz corpus, replayed through the fuzz target's own
# entry; a changed corpus rebuilds the test so that its cases are found anew.
file(GLOB rxr_parse_corpus CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/corpus/rxr_parse/*)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/test_rxr_parse_corpus.cpp PROPERTIES OBJECT_DEPENDS "${rxr_parse_corpus}")
quorvex_add_test(test_rxr_parse_corpus
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_rxr_parse_corpus.cpp
          ${CMAKE_SOURCE_DIR}/fuzz/rxr_parse_entry.cpp
  LIBS quorvex_worker)
target_include_directories(test_rxr_parse_corpus PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
target_compile_definitions(test_rxr_parse_corpus PRIVATE
  QUORVEX_RXR_PARSE_CORPUS="${CMAKE_SOURCE_DIR}/fuzz/corpus/rxr_parse")
