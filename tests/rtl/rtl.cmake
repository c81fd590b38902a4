quorvex_add_test(test_rtl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_datetime.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_strings.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_thread.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_trusted_path.cpp
  LIBS quorvex_rtl)
