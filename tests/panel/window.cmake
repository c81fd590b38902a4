# Main window, job grid and inspector, file counting, menu painter, about box.
quorvex_add_panel_test(panel_model_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_job_grid_model.cpp)
quorvex_add_panel_test(panel_window_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_main_window.cpp)
# Some start-up cases run the panel program itself.
target_compile_definitions(panel_window_tests PRIVATE QUORVEX_PANEL_PROGRAM="$<TARGET_FILE:QuorvexPanel>")
add_dependencies(panel_window_tests QuorvexPanel)
quorvex_add_panel_test(panel_job_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_job_inspector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_job_rows.cpp)
quorvex_add_panel_test(panel_counting_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_file_counting.cpp)
quorvex_add_panel_test(panel_look_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_menu_painter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_grid_drawing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_about_and_help.cpp)
# The real window under Xvfb; its pictures stay in the build folder
# (screenshots/) to be looked at. Sanitizer builds leave it out: Xvfb and
# the X libraries are not built for them.
if(QUORVEX_SANITIZE STREQUAL "")
  add_test(NAME panel_screenshot
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/panel-screenshot.sh ${CMAKE_BINARY_DIR}/screenshots ${CMAKE_BINARY_DIR})
  set_tests_properties(panel_screenshot PROPERTIES LABELS panel TIMEOUT 300)
endif()
quorvex_add_panel_test(panel_port_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_ports.cpp
  LIBS SQLite::SQLite3)
