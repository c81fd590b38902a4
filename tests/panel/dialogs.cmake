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
# Jobs made in the dialogs, run by the real service program over a private cupsd.
quorvex_add_panel_test(panel_dialog_jobs_in_service_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dialog_jobs_in_service.cpp
  LIBS quorvex_test_cupsd quorvex_test_tiff
  LABELS cups)
target_compile_definitions(panel_dialog_jobs_in_service_tests PRIVATE
  QUORVEX_SC_TOOL="$<TARGET_FILE:quorvex-sc>"
  QUORVEX_PROGRAM="$<TARGET_FILE:Quorvex>")
add_dependencies(panel_dialog_jobs_in_service_tests quorvex-sc Quorvex)
# The install form's keys.
quorvex_add_panel_test(panel_install_form_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_install_form.cpp)
# Texts shown whole: bold dates in the job grid, the titles of the questions.
quorvex_add_panel_test(panel_text_room_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_text_room.cpp
  ENV "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/screen-1366x768.json")
