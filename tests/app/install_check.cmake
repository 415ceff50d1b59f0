# Installs the build into a staging folder and checks that the program and the catalog
# templates it looks for in its share folder are there.
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${STAGE}"
                        "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${result}")
endif()
set(missing)
foreach(file "${BIN}/vidlark" "${SHARE}/Kestos.qzd" "${SHARE}/Downloaded.qzd"
             "${SHARE}/Favorites.qzd" "${SHARE}/Cache.qzd" "${SHARE}/Thumbnail.qzd")
  if(NOT EXISTS "${STAGE}${file}")
    list(APPEND missing "${file}")
  endif()
endforeach()
file(REMOVE_RECURSE "${STAGE}")
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
