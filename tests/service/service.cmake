quorvex_add_test(test_service_module
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_module.cpp
  LIBS quorvex_service SQLite::SQLite3)
target_compile_definitions(test_service_module PRIVATE QUORVEX_DB_TOOL="$<TARGET_FILE:quorvex-db>")
add_dependencies(test_service_module quorvex-db)

quorvex_add_test(test_service_program
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_program.cpp
  LIBS quorvex_service SQLite::SQLite3)
target_compile_definitions(test_service_program PRIVATE
  QUORVEX_DB_TOOL="$<TARGET_FILE:quorvex-db>"
  QUORVEX_SC_TOOL="$<TARGET_FILE:quorvex-sc>"
  QUORVEX_PROGRAM="$<TARGET_FILE:Quorvex>")
add_dependencies(test_service_program quorvex-db quorvex-sc Quorvex)

quorvex_add_test(test_scheduler
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_scheduler.cpp
  LIBS quorvex_service SQLite::SQLite3)
target_compile_definitions(test_scheduler PRIVATE QUORVEX_DB_TOOL="$<TARGET_FILE:quorvex-db>")
add_dependencies(test_scheduler quorvex-db)

quorvex_add_test(test_service_end_to_end
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_end_to_end.cpp
  LIBS quorvex_service SQLite::SQLite3)
target_compile_definitions(test_service_end_to_end PRIVATE
  QUORVEX_DB_TOOL="$<TARGET_FILE:quorvex-db>"
  QUORVEX_SC_TOOL="$<TARGET_FILE:quorvex-sc>"
  QUORVEX_PROGRAM="$<TARGET_FILE:Quorvex>")
add_dependencies(test_service_end_to_end quorvex-db quorvex-sc Quorvex)
