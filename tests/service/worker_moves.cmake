# The worker's destination folders, file moves and move job run.
quorvex_add_test(test_worker_moves
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_worker_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_worker_destinations.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_worker_move_job.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_worker_kill.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_worker_shared_folder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_worker_remount.cpp
  LIBS quorvex_worker)
target_include_directories(test_worker_moves PRIVATE ${CMAKE_CURRENT_LIST_DIR})
