# Service control, job activation and state polling, statistics tabs.
# The tests that run the real service program find it through QUORVEX_PROGRAM.
function(quorvex_service_panel_test name)
  quorvex_add_panel_test(${name}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp
    LABELS service)
  target_compile_definitions(${name} PRIVATE
    QUORVEX_PROGRAM="$<TARGET_FILE:Quorvex>")
  add_dependencies(${name} Quorvex)
endfunction()

quorvex_service_panel_test(test_service_wrapper)
quorvex_add_panel_test(panel_job_state_data_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_job_state_data.cpp)
quorvex_add_panel_test(panel_job_database_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_job_database.cpp
  LIBS SQLite::SQLite3)
quorvex_add_panel_test(panel_service_area_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_panel.cpp
  LIBS SQLite::SQLite3)
quorvex_service_panel_test(test_panel_with_service)
quorvex_add_panel_test(panel_spooler_count_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_spooler_counts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_unanswering_spooler.cpp
  LIBS quorvex_test_cupsd
  LABELS cups)
# Switching jobs on and off: both stores, another program's lock, a deleted
# job, the delete actions and the inspector.
quorvex_add_panel_test(panel_job_switch_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_job_switches.cpp)
quorvex_service_panel_test(test_job_switches_with_service)
