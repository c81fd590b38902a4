quorvex_add_test(test_registry_datas
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_registry_datas.cpp
  LIBS quorvex_shared quorvex_registry)
target_compile_definitions(test_registry_datas PRIVATE QUORVEX_REG_TOOL="$<TARGET_FILE:quorvex-reg>")
add_dependencies(test_registry_datas quorvex-reg)
