# Public handles ride on the relay side: the protocol goes into vesk_relay,
# and inside the engine library its exports come with it (they then replace
# the "not built" answers of exports_pairing.cpp and exports_web.cpp).
target_sources(vesk_relay PRIVATE ${CMAKE_CURRENT_LIST_DIR}/handle_run.cpp)
target_include_directories(vesk_relay PUBLIC ${CMAKE_CURRENT_LIST_DIR})
if(TARGET vesk_core)
  target_sources(vesk_relay PRIVATE ${CMAKE_CURRENT_LIST_DIR}/handle_exports.cpp)
  set_target_properties(vesk_relay PROPERTIES VESK_HANDLE_EXPORTS ON)
endif()
