# A tool of the suite: its logic in a static library that the tests link, and a thin program
# (main.cpp beside the library's sources) installed into bin.  The library sees the version
# the programs print as PACKSCAN_VERSION.
#   packscan_add_tool(PROGRAM packscan-x LIBRARY packscan_x SOURCES a.cpp b.cpp LINK dep...)
function(packscan_add_tool)
  cmake_parse_arguments(TOOL "" "PROGRAM;LIBRARY" "SOURCES;LINK" ${ARGN})
  add_library(${TOOL_LIBRARY} STATIC ${TOOL_SOURCES})
  target_link_libraries(${TOOL_LIBRARY} PUBLIC ${TOOL_LINK})
  target_compile_definitions(${TOOL_LIBRARY} PRIVATE PACKSCAN_VERSION="${PROJECT_VERSION}")
  target_compile_options(${TOOL_LIBRARY} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)

  add_executable(${TOOL_PROGRAM} main.cpp)
  target_link_libraries(${TOOL_PROGRAM} PRIVATE ${TOOL_LIBRARY})
  target_compile_options(${TOOL_PROGRAM} PRIVATE -Wall -Wextra -Wpedantic)
  install(TARGETS ${TOOL_PROGRAM} RUNTIME DESTINATION bin)
endfunction()
