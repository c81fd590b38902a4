# Dialogs: the print-job and move-job settings, printer conditions, log
# files and their viewer, service installation, the about box, and where
# the main window calls them.
list(APPEND QUORVEX_PANEL_SOURCES
  # job settings dialogs
  ${CMAKE_CURRENT_LIST_DIR}/JobDialogParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobSettingsWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintJobSettingsWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MoveJobSettingsWnd.cpp
  # printer conditions
  ${CMAKE_CURRENT_LIST_DIR}/PrinterConditionsWnd.cpp
  # log files and the viewer
  ${CMAKE_CURRENT_LIST_DIR}/LogFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExternalViewerWnd.cpp
  # the help file
  ${CMAKE_CURRENT_LIST_DIR}/HelpFile.cpp
  # service installation, about box
  ${CMAKE_CURRENT_LIST_DIR}/Cuserinfownd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Caboutwnd.cpp
  # what the main window calls
  ${CMAKE_CURRENT_LIST_DIR}/DialogCommands.cpp
)

# Pictures of the dialogs for scripts/panel-screenshot.sh.
set(QUORVEX_PANEL_DIALOG_SHOTS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/DialogShots.cpp)
