# bench_console: CPU of the console and the lag of its status tick against
# qr5-sim, per monitor view and pass delay (run under a display: console_cpu.sh).
if(TARGET qr5_app AND TARGET qr5-sim)
  add_executable(bench_console ${CMAKE_CURRENT_LIST_DIR}/bench_console.cpp)
  target_include_directories(bench_console PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/sim)
  target_link_libraries(bench_console PRIVATE qr5_app)
  add_dependencies(bench_console qr5-sim NevoCoInt13)
endif()
