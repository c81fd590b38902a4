# The main window and its areas: layout, menus, start-up and tear-down, the
# job grid's rows and the inspector, the service area (install banner,
# service strip, status tick and its query thread, job activation and state
# polling, statistics pages) and job management with the job buttons.
list(APPEND QUORVEX_PANEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CQORPrintFrontend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CQORPrintFrontendJobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CQORPrintFrontendHelp.cpp
  # Tab order, Enter and Space, Ctrl+Tab
  ${CMAKE_CURRENT_LIST_DIR}/WindowKeys.cpp
  # the service area
  ${CMAKE_CURRENT_LIST_DIR}/ServiceArea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceBanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceStrip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServicePanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusQueryThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceCallThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowWaker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobStatePolling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatisticsTabs.cpp
  # job management: edit, add, rename, delete, and the job buttons
  ${CMAKE_CURRENT_LIST_DIR}/JobManagement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobButtons.cpp
)
