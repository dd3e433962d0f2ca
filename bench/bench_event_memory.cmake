# bench_event_memory: the peak memory of listing crafted event files, in
# qr5-cli `events show` and in the program's event view.
if(QR5_BUILD_GUI AND TARGET qr5-cli)
  add_executable(bench_event_memory ${CMAKE_CURRENT_LIST_DIR}/bench_event_memory.cpp)
  target_link_libraries(bench_event_memory PRIVATE qr5_events_gui)
  add_dependencies(bench_event_memory qr5-cli)
endif()
