# Print-job and move-job settings dialogs, printer conditions, log files.
quorvex_add_panel_test(panel_job_dialog_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_print_job_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_move_job_dialog.cpp)
quorvex_add_panel_test(panel_printer_conditions_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_printer_conditions.cpp)
quorvex_add_panel_test(panel_log_files_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_log_files.cpp)
