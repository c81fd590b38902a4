quorvex_add_test(test_spooler_mapping
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_spooler_mapping.cpp
  LIBS quorvex_spooler)
quorvex_add_test(test_spooler_unreachable
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_spooler_unreachable.cpp
  LIBS quorvex_spooler quorvex_shared)
quorvex_add_test(test_spooler_cups
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_spooler_cups.cpp
  LIBS quorvex_spooler quorvex_test_cupsd
  LABELS cups)
