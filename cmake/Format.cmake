# `format` rewrites every C++ source of the project in the style of
# .clang-format; `format-check` only reports (clang-format --dry-run --Werror)
# and fails when a file is not in that style.
find_program(LUCKY_CLANG_FORMAT NAMES clang-format-14 clang-format)
if(LUCKY_CLANG_FORMAT)
  set(_format_dirs app common data names prizes settings tests bench fuzz tools)
  set(_format_files "")
  foreach(_d ${_format_dirs})
    file(GLOB_RECURSE _f CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${_d}/*.cpp ${PROJECT_SOURCE_DIR}/${_d}/*.h)
    list(APPEND _format_files ${_f})
  endforeach()
  list(FILTER _format_files EXCLUDE REGEX "/(corpus|regressions)/")
  add_custom_target(format COMMAND ${LUCKY_CLANG_FORMAT} -i --style=file ${_format_files}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMENT "clang-format: rewriting the sources" VERBATIM)
  add_custom_target(format-check COMMAND ${LUCKY_CLANG_FORMAT} --dry-run --Werror --style=file ${_format_files}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMENT "clang-format: checking the sources" VERBATIM)
else()
  message(STATUS "clang-format not found: no format targets (bash scripts/deps.sh installs it)")
endif()
