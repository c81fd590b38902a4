# Main window, job grid and inspector, file counting, menu painter, about box.
quorvex_add_panel_test(panel_model_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_job_grid_model.cpp)
quorvex_add_panel_test(panel_window_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_main_window.cpp)
quorvex_add_panel_test(panel_job_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_job_inspector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_job_rows.cpp)
