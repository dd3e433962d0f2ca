# Window-bound routines: the dialog seam, ShowError, the multi-line text form,
# the Linux view of the serial ports and the translation function.
add_library(qr5_gui_common STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptedDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GetStringListWin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SerialPortsView.cpp)
# src/ for our own headers, the source root for comm/PortMap.h.
target_include_directories(qr5_gui_common PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
target_link_libraries(qr5_gui_common PUBLIC qr5_common Qt6::Widgets)
if(TARGET qr5_portmap)
  target_link_libraries(qr5_gui_common PUBLIC qr5_portmap)
endif()
