# A demo run recorded, then replayed: the replay must end in the recorded state hash (the
# autopilot acts only through input, so its input alone gives the same run).
#   cmake -DDUELHORDE=path -DSCENE=N -DOUT=file.rec -P replay_roundtrip.cmake
execute_process(COMMAND ${DUELHORDE} --headless --demo --scene ${SCENE} --record ${OUT}
                OUTPUT_VARIABLE made ERROR_VARIABLE made_err RESULT_VARIABLE made_status)
string(REGEX MATCH "STATE_HASH [0-9a-f]+" made_hash "${made}")
if(NOT made_hash)
  message(FATAL_ERROR "the recorded run printed no STATE_HASH (exit ${made_status}):\n${made}\n${made_err}")
endif()
execute_process(COMMAND ${DUELHORDE} --headless --replay ${OUT}
                OUTPUT_VARIABLE played ERROR_VARIABLE played_err RESULT_VARIABLE played_status)
string(REGEX MATCH "STATE_HASH [0-9a-f]+" played_hash "${played}")
if(NOT played_status EQUAL 0 OR NOT played_hash STREQUAL made_hash)
  message(FATAL_ERROR "the replay (exit ${played_status}) ended in '${played_hash}', the run in '${made_hash}':\n${played}\n${played_err}")
endif()
message(STATUS "${made}${played_hash}: replayed to the same hash")
