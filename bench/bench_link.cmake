# bench_link: the library's request rate beside a bare TCP echo, and a paced
# event download beside its wire time. Uses qr5-sim when it is built.
if(TARGET NevoCoInt13)
  add_executable(bench_link ${CMAKE_CURRENT_LIST_DIR}/bench_link.cpp)
  target_link_libraries(bench_link PRIVATE qr5_linkframe qr5_common Threads::Threads ${CMAKE_DL_LIBS})
  add_dependencies(bench_link NevoCoInt13)
  target_include_directories(bench_link PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/sim)
  target_compile_definitions(bench_link PRIVATE QR5_HAVE_SIM_PROCESS)
  add_dependencies(bench_link qr5-sim)
endif()
