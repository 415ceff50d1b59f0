# Installs the build into a staging folder and checks that the program and the catalog
# templates and tips it looks for in its share folder are there.
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${STAGE}"
                        "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${result}")
endif()
set(missing)
foreach(file "${BIN}/vidlark" "${SHARE}/Kestos.qzd" "${SHARE}/Downloaded.qzd"
             "${SHARE}/Favorites.qzd" "${SHARE}/Cache.qzd" "${SHARE}/Thumbnail.qzd"
             "${SHARE}/tips.txt")
  if(NOT EXISTS "${STAGE}${file}")
    list(APPEND missing "${file}")
  endif()
endforeach()
# The installed tips are the ones the build runs with.
if(EXISTS "${STAGE}${SHARE}/tips.txt")
  file(READ "${STAGE}${SHARE}/tips.txt" installed_tips)
  file(READ "${BUILD_DIR}/bin/tips.txt" built_tips)
  if(NOT installed_tips STREQUAL built_tips OR built_tips STREQUAL "")
    list(APPEND missing "${SHARE}/tips.txt (not the shipped tips)")
  endif()
endif()
file(REMOVE_RECURSE "${STAGE}")
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
