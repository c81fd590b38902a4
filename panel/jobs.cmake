# Job management: edit, add, rename and delete jobs from the main window.
list(APPEND QUORVEX_PANEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/JobManagement.cpp
)
