# Header-only libraries of the build machine (Debian's xxhash, CLI11 and nlohmann-json) for the Windows
# build. Each is copied alone into the build tree, so that no other header of the build machine's
# system comes along, and given the target name its Linux package gives it.
function(quillmark_host_headers target)
  set(dest ${CMAKE_BINARY_DIR}/host-include/${target})
  foreach(entry ${ARGN})
    if(NOT EXISTS /usr/include/${entry})
      message(FATAL_ERROR "/usr/include/${entry} is missing: scripts/build-windows.sh installs it")
    endif()
    file(COPY /usr/include/${entry} DESTINATION ${dest})
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${dest})
endfunction()

quillmark_host_headers(quillmark_xxhash xxhash.h)
# The whole library in the header: nothing to link.
target_compile_definitions(quillmark_xxhash INTERFACE XXH_INLINE_ALL)
quillmark_host_headers(CLI11::CLI11 CLI)
quillmark_host_headers(nlohmann_json::nlohmann_json nlohmann)
