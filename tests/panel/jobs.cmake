# Job management: edit, add, rename and delete from the main window.
quorvex_add_panel_test(panel_job_management_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_job_management.cpp)
