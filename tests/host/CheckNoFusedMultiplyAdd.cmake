# cmake -DLIBRARY=<path> -P CheckNoFusedMultiplyAdd.cmake
# The output must be the same bits on every x86-64 machine, so no product may be fused into its
# sum: the library's code holds no fused multiply-add instruction of any width.
execute_process(COMMAND objdump -d --no-show-raw-insn ${LIBRARY} OUTPUT_VARIABLE code RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[ \t]v?f(n?)m(add|sub|addsub|subadd)[0-9]*[a-z]*[ \t]" fused "${code}")
if(fused)
  list(REMOVE_DUPLICATES fused)
  message(FATAL_ERROR "${LIBRARY} contains fused multiply-add instructions: ${fused}")
endif()
message(STATUS "${LIBRARY}: no fused multiply-add")
