# Print-job and move-job settings dialogs, printer conditions, log files.
list(APPEND QUORVEX_PANEL_SOURCES
  # job settings dialogs
  ${CMAKE_CURRENT_LIST_DIR}/JobSettingsText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobDialogParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrinterSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobSettingsWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintJobSettingsWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MoveJobSettingsWnd.cpp
)
