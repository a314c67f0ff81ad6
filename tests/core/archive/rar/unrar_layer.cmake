# Our UnRAR layer as loadable shared libraries: one with our record layout,
# one that reports an older interface version and must be refused.
set_property(TARGET vantrel_engine PROPERTY POSITION_INDEPENDENT_CODE ON)
set(UNRAR_LAYER_SOURCE ${CMAKE_CURRENT_LIST_DIR}/unrar_layer_exports.cpp)
add_library(vantrel_unrar_layer SHARED ${UNRAR_LAYER_SOURCE})
add_library(vantrel_unrar_layer_v8 SHARED ${UNRAR_LAYER_SOURCE})
target_compile_definitions(vantrel_unrar_layer_v8 PRIVATE VT_REPORTED_DLL_VERSION=8)
foreach(layer vantrel_unrar_layer vantrel_unrar_layer_v8)
  target_link_libraries(${layer} PRIVATE vantrel_engine)
  set_target_properties(${layer} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endforeach()
add_dependencies(unrar_library_test vantrel_unrar_layer vantrel_unrar_layer_v8)
target_compile_definitions(unrar_library_test PRIVATE
  VANTREL_UNRAR_LAYER="$<TARGET_FILE:vantrel_unrar_layer>"
  VANTREL_UNRAR_LAYER_V8="$<TARGET_FILE:vantrel_unrar_layer_v8>")
