# Job database layer: queries, shared access, repair, and the quorvex-db tool.
quorvex_add_test(database_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/QueryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JobStatementsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SharedAccessTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RepairTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ToolTest.cpp
  LIBS quorvex_database quorvex_rtl
  LABELS database)
target_include_directories(database_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(database_tests PRIVATE QUORVEX_DB_TOOL="$<TARGET_FILE:quorvex-db>")
add_dependencies(database_tests quorvex-db)

# Another program on the same file, for the tests of what two processes do.
add_executable(database_other_program ${CMAKE_CURRENT_LIST_DIR}/OtherProgram.cpp)
target_link_libraries(database_other_program PRIVATE SQLite::SQLite3)
target_compile_definitions(database_tests PRIVATE QUORVEX_DB_OTHER_PROGRAM="$<TARGET_FILE:database_other_program>")
add_dependencies(database_tests database_other_program)
