# bench_timeline: the exports and the event view's first draw for the largest
# event file (65 535 events, every line changing), time and peak memory.
if(QR5_BUILD_GUI)
  add_executable(bench_timeline ${CMAKE_CURRENT_LIST_DIR}/bench_timeline.cpp)
  target_include_directories(bench_timeline PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/support)
  target_link_libraries(bench_timeline PRIVATE qr5_events_gui)
endif()
