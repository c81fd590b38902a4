# Views, delegates and painters: they only draw what the models hold.
list(APPEND QUORVEX_PANEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PanelIcons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InspectorView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobGridDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Cmenuxp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ElidedLabel.cpp
)
