# Tests of the service module and program. They make job databases with
# quorvex-db and run the service program under quorvex-sc.
function(quorvex_service_test name)
  quorvex_add_test(${name}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp
    LIBS quorvex_service SQLite::SQLite3)
  target_compile_definitions(${name} PRIVATE
    QUORVEX_DB_TOOL="$<TARGET_FILE:quorvex-db>"
    QUORVEX_SC_TOOL="$<TARGET_FILE:quorvex-sc>"
    QUORVEX_PROGRAM="$<TARGET_FILE:Quorvex>")
  add_dependencies(${name} quorvex-db quorvex-sc Quorvex)
endfunction()

foreach(test test_service_module test_scheduler test_service_program test_service_end_to_end)
  quorvex_service_test(${test})
endforeach()

# The service against a local user who writes the shared folders; needs root,
# a user of its own (added on first use), a second file system and a private cupsd.
quorvex_service_test(test_service_hostile_users)
target_include_directories(test_service_hostile_users PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(test_service_hostile_users PRIVATE quorvex_test_tiff quorvex_test_cupsd)
quorvex_service_test(test_service_print_end_to_end)
target_link_libraries(test_service_print_end_to_end PRIVATE quorvex_test_cupsd quorvex_test_tiff)
