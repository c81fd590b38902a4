# Ports: the small interfaces through which the window reaches the outside
# world (modal questions, detached programs, the service manager, the
# printer list, the job database), and their real implementations.
list(APPEND QUORVEX_PANEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ModalQuestions.h
  ${CMAKE_CURRENT_LIST_DIR}/ProgramStarter.h
  ${CMAKE_CURRENT_LIST_DIR}/ServicePort.h
  ${CMAKE_CURRENT_LIST_DIR}/PanelPorts.h
  ${CMAKE_CURRENT_LIST_DIR}/QtModalQuestions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DetachedProgramStarter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrinterSource.cpp
  # the service manager: the service port over the service control wrapper
  ${CMAKE_CURRENT_LIST_DIR}/CService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceManagerPort.cpp
  # the job database: every statement the panel runs on dest.ABS
  ${CMAKE_CURRENT_LIST_DIR}/JobDatabase.h
  ${CMAKE_CURRENT_LIST_DIR}/AbsJobDatabase.cpp
)
