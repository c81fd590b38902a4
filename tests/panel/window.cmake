# Main window, job grid and inspector, file counting, menu painter, about box.
quorvex_add_panel_test(panel_model_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_job_grid_model.cpp)
# The main window's tests run on a laptop's screen (Qt's offscreen screen
# is 800 x 800 by default, narrower than the window).
quorvex_add_panel_test(panel_window_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_main_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_window_keyboard.cpp
  ENV "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/screen-1366x768.json")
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
  # The real window under a window manager opens where it was closed.
  add_test(NAME panel_window_placement_wm
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/window_placement_wm.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(panel_window_placement_wm PROPERTIES LABELS panel TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
quorvex_add_panel_test(panel_port_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_ports.cpp
  LIBS SQLite::SQLite3)
# The texts and hints of every window and dialog.
quorvex_add_panel_test(panel_text_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_window_texts.cpp)
# Window and dialog sizes on a laptop's screen: 1366 x 768, then 1280 x 800.
quorvex_add_panel_test(panel_geometry_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_window_geometry.cpp
  ENV "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/screen-1366x768.json")
gtest_discover_tests(panel_geometry_tests DISCOVERY_TIMEOUT 60 TEST_SUFFIX .1280x800
  PROPERTIES TIMEOUT 600 LABELS panel
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/screen-1280x800.json")
