# The main window and its areas: layout, menus, start-up and tear-down, the
# job grid's rows and the inspector, the service area (status tick and its
# query thread, job activation and state polling, statistics pages) and job
# management.
list(APPEND QUORVEX_PANEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CQORPrintFrontend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CQORPrintFrontendJobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CQORPrintFrontendHelp.cpp
  # the service area
  ${CMAKE_CURRENT_LIST_DIR}/ServiceArea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServicePanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusQueryThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobStatePolling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatisticsTabs.cpp
  # job management: edit, add, rename, delete
  ${CMAKE_CURRENT_LIST_DIR}/JobManagement.cpp
)
