# Installs the build into a fresh prefix, builds the consumer against it and runs it.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
foreach(f lib/libstrake.so lib/libstrake_objmodel.so lib/libstrake_loader.so lib/mepbridge/libquillset.so
          lib/mepbridge/libgleaner.so bin/outfeed bin/partsmith share/mepbridge/Templates/DefaultTemplate.rvt
          include/strake/strake.h include/strake/standin_values.h include/strake/qvbm_classes.h
          include/strake/loader_readers.h lib/cmake/MepBridge/MepBridgeConfig.cmake)
  if(NOT EXISTS ${WORK}/prefix/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/consumer -G Ninja
                        -DCMAKE_PREFIX_PATH=${WORK}/prefix "-DCMAKE_CXX_FLAGS=${FLAGS}"
                        "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/consumer OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WORK}/consumer/consumer COMMAND_ERROR_IS_FATAL ANY)
# The installed Outfeed finds its templates under share/ and exports the sample.
file(COPY ${SAMPLE}/ DESTINATION ${WORK}/sample)
execute_process(COMMAND ${WORK}/prefix/bin/outfeed -i ${WORK}/sample/sample.xml -ip OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${WORK}/sample/sample.rvt)
  message(FATAL_ERROR "the installed outfeed wrote no project")
endif()
file(REMOVE_RECURSE ${WORK})
