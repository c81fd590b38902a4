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
