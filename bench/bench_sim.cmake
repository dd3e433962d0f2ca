# bench_sim: qr5-sim's request rate per transport, from a bare framed client.
if(TARGET qr5-sim)
  add_executable(bench_sim ${CMAKE_CURRENT_LIST_DIR}/bench_sim.cpp)
  target_include_directories(bench_sim PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/sim)
  target_link_libraries(bench_sim PRIVATE qr5_linkframe Threads::Threads)
  add_dependencies(bench_sim qr5-sim)
endif()
