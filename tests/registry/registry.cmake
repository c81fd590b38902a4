quorvex_add_test(test_registry
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_registry.cpp
  LIBS quorvex_registry quorvex_rtl SQLite::SQLite3)

quorvex_add_test(test_reg_tool
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_reg_tool.cpp
  LIBS quorvex_regtool)
target_compile_definitions(test_reg_tool PRIVATE QUORVEX_REG_TOOL="$<TARGET_FILE:quorvex-reg>")
add_dependencies(test_reg_tool quorvex-reg)
