# One end-to-end run: the dune example with ORVANEL_SEED=5 and PERMUTATIONS permutations, in a
# fresh WORK_DIR, through EMULATOR when cross-compiled; the screen and orvanel.out must equal the
# expected bytes in EXPECTED_DIR. Arguments: PROGRAM, EMULATOR, MATRIX, PERMUTATIONS,
# EXPECTED_DIR, WORK_DIR.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${MATRIX}" DESTINATION "${WORK_DIR}")
get_filename_component(matrix_name "${MATRIX}" NAME)
file(WRITE "${WORK_DIR}/run.par"
  "Dissimilarity matrix file\n${matrix_name}\nNumber of objects\n20\n"
  "Minimum number of objects in group 1\n3\nMinimum number of objects in group 2\n3\n"
  "Number of permutations\n${PERMUTATIONS}\n")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env ORVANEL_SEED=5 ${EMULATOR} "${PROGRAM}" run.par
  WORKING_DIRECTORY "${WORK_DIR}"
  INPUT_FILE /dev/null
  OUTPUT_FILE "${WORK_DIR}/screen.txt"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the run ended with ${status}")
endif()
foreach(file screen.txt orvanel.out)
  set(expected "${EXPECTED_DIR}/dune-seed5-${PERMUTATIONS}-${file}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/${file}" "${expected}"
    RESULT_VARIABLE differ)
  if(differ)
    file(READ "${WORK_DIR}/${file}" got)
    file(READ "${expected}" want)
    message(FATAL_ERROR "${file} differs from ${expected}\n--- got:\n${got}\n--- expected:\n${want}")
  endif()
endforeach()
