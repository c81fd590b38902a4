# Models and plain data: no widgets. The grid model, the inspectors' data,
# a job's registry values as rows and texts, its state rows and statistics
# in dest.ABS, the printer conditions and the counting threads.
list(APPEND QUORVEX_PANEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/JobGridColumns.h
  ${CMAKE_CURRENT_LIST_DIR}/JobRow.h
  ${CMAKE_CURRENT_LIST_DIR}/InspectorItems.h
  ${CMAKE_CURRENT_LIST_DIR}/GridSelection.h
  ${CMAKE_CURRENT_LIST_DIR}/JobGridModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InspectorData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobInspector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobSettingsText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobStateDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobStatistics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrinterConditions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CThCountFiles.cpp
)
