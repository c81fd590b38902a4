# The service framework, the service manager and quorvex-sc.
add_executable(svcmgr_echo_service ${CMAKE_CURRENT_LIST_DIR}/EchoService.cpp)
target_link_libraries(svcmgr_echo_service PRIVATE quorvex_svcmgr)

quorvex_add_test(test_svcmgr_units
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_event_loop.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_service_controller.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_service_words.cpp
  LIBS quorvex_svcmgr
  LABELS svcmgr)

quorvex_add_test(test_svcmgr_manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_manager.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_service_lifecycle.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_program_trust.cpp
  LIBS quorvex_svcmgr
  LABELS svcmgr)
target_compile_definitions(test_svcmgr_manager PRIVATE
  QUORVEX_SC_PATH="$<TARGET_FILE:quorvex-sc>"
  ECHO_SERVICE_PATH="$<TARGET_FILE:svcmgr_echo_service>")
add_dependencies(test_svcmgr_manager quorvex-sc svcmgr_echo_service)
