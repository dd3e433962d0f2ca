# bench_transfer: the application download and a firmware upload over a serial
# line paced at 38400 baud both ways, against the wire time of their bytes.
if(TARGET NevoCoInt13 AND TARGET qr5-sim)
  add_executable(bench_transfer ${CMAKE_CURRENT_LIST_DIR}/bench_transfer.cpp)
  target_include_directories(bench_transfer PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim ${CMAKE_SOURCE_DIR}/tests/transfer)
  target_link_libraries(bench_transfer PRIVATE qr5_transfer Threads::Threads)
  add_dependencies(bench_transfer NevoCoInt13 qr5-sim)
endif()
