# Print-job and move-job settings dialogs, printer conditions, log files.
list(APPEND QUORVEX_PANEL_SOURCES
  # job settings dialogs
  ${CMAKE_CURRENT_LIST_DIR}/JobSettingsText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobDialogParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrinterSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobSettingsWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintJobSettingsWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MoveJobSettingsWnd.cpp
  # printer conditions
  ${CMAKE_CURRENT_LIST_DIR}/PrinterConditions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrinterConditionsWnd.cpp
  # log files and the viewer
  ${CMAKE_CURRENT_LIST_DIR}/LogFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExternalViewerWnd.cpp
  # what the main window calls
  ${CMAKE_CURRENT_LIST_DIR}/DialogCommands.cpp
)

# Pictures of the dialogs for scripts/panel-screenshot.sh.
add_executable(quorvex-panel-dialog-shots ${CMAKE_CURRENT_LIST_DIR}/DialogShots.cpp)
target_link_libraries(quorvex-panel-dialog-shots PRIVATE quorvex_panel)
