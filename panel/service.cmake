# Service control, job activation and state polling, statistics tabs.
list(APPEND QUORVEX_PANEL_SOURCES
  # the service manager, only through the service control wrapper
  ${CMAKE_CURRENT_LIST_DIR}/CService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CServiceStatePort.cpp
  # plain data and SQL (no widgets)
  ${CMAKE_CURRENT_LIST_DIR}/JobStateDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobStatistics.cpp
  # the window's service area
  ${CMAKE_CURRENT_LIST_DIR}/StatisticsTabs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobStatePolling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusQueryThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServicePanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Cuserinfownd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceArea.cpp
)
