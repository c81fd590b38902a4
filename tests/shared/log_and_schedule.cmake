quorvex_add_test(test_log_writer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_log_writer.cpp
  LIBS quorvex_shared)
quorvex_add_test(test_job_schedule
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_job_schedule.cpp
  LIBS quorvex_shared)
quorvex_add_test(test_job_settings
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_job_settings.cpp
  LIBS quorvex_shared quorvex_registry)
