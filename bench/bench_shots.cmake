# console_shots: pictures of the console and the full-screen charts against
# qr5-sim (run under a display; see bench/console_shots.sh).
if(TARGET qr5_app AND TARGET qr5-sim)
  add_executable(console_shots ${CMAKE_CURRENT_LIST_DIR}/console_shots.cpp)
  target_include_directories(console_shots PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/sim)
  target_link_libraries(console_shots PRIVATE qr5_app)
  add_dependencies(console_shots qr5-sim NevoCoInt13 qr5_catalogues)
endif()
