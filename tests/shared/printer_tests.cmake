quorvex_add_test(test_printer_status_rules
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_printer_status_rules.cpp
  LIBS quorvex_shared)
quorvex_add_test(test_printer_status_cups
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_printer_status_cups.cpp
  LIBS quorvex_shared quorvex_test_cupsd
  LABELS cups)
quorvex_add_test(test_printer_enum_cups
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_printer_enum_cups.cpp
  LIBS quorvex_shared quorvex_test_cupsd
  LABELS cups)
