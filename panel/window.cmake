# Main window, job grid and inspector, file counting, menu painter, about box.
list(APPEND QUORVEX_PANEL_SOURCES
  # ports: how the window reaches modal questions, programs and the service manager
  ${CMAKE_CURRENT_LIST_DIR}/ModalQuestions.h
  ${CMAKE_CURRENT_LIST_DIR}/ProgramStarter.h
  ${CMAKE_CURRENT_LIST_DIR}/ServiceStatePort.h
  ${CMAKE_CURRENT_LIST_DIR}/PanelPorts.h
  ${CMAKE_CURRENT_LIST_DIR}/QtModalQuestions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DetachedProgramStarter.cpp
  # models and plain data (no widgets)
  ${CMAKE_CURRENT_LIST_DIR}/JobGridModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InspectorData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobInspector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CThCountFiles.cpp
  # views, delegates, painters
  ${CMAKE_CURRENT_LIST_DIR}/PanelIcons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InspectorView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobGridDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Cmenuxp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Caboutwnd.cpp
  # the main window
  ${CMAKE_CURRENT_LIST_DIR}/CQORPrintFrontend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CQORPrintFrontendJobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CQORPrintFrontendHelp.cpp
)
