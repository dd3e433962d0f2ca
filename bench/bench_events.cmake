# bench_events: the program's event download against qr5-sim, paced on a pty
# beside its wire time, and unpaced over TCP.
if(TARGET NevoCoInt13 AND TARGET qr5-sim AND QR5_BUILD_GUI)
  add_executable(bench_events ${CMAKE_CURRENT_LIST_DIR}/bench_events.cpp)
  target_include_directories(bench_events PRIVATE ${CMAKE_SOURCE_DIR}/tests/sim)
  target_link_libraries(bench_events PRIVATE qr5_events qr5_connection_core)
  add_dependencies(bench_events NevoCoInt13 qr5-sim)
endif()
