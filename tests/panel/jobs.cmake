# Job management: edit, add, rename and delete from the main window.
quorvex_add_panel_test(panel_job_management_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_job_management.cpp)
# The whole panel as an administrator walks it, with the real service program
# under the service manager and a private cupsd.
quorvex_add_panel_test(panel_walk_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_panel_walk.cpp
  LIBS quorvex_test_cupsd quorvex_test_tiff
  LABELS "service;cups")
target_compile_definitions(panel_walk_tests PRIVATE QUORVEX_PROGRAM="$<TARGET_FILE:Quorvex>")
add_dependencies(panel_walk_tests Quorvex)
