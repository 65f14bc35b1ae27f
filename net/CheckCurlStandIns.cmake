# Run after every build of net (cmake -DNM=<nm> -DLIBRARY=<libnet> -P CheckCurlStandIns.cmake):
# every function of the transfer library that net's objects call has its stand-in in
# CurlOnDemand.cpp, and every stand-in there is called. A call without one would need the library
# at start-up (or fail to link in the program only); a stand-in without a call is a stale entry.
execute_process(COMMAND ${NM} ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "${NM} could not list ${LIBRARY}: ${errors}")
endif()
string(REGEX MATCHALL "[ \t]U curl_[A-Za-z0-9_]+" called "${symbols}")
string(REGEX MATCHALL "[ \t][Tt] curl_[A-Za-z0-9_]+" defined "${symbols}")
list(TRANSFORM called REPLACE "^[ \t]U " "")
list(TRANSFORM defined REPLACE "^[ \t][Tt] " "")
list(REMOVE_DUPLICATES called)
list(REMOVE_DUPLICATES defined)
set(missing ${called})
list(REMOVE_ITEM missing ${defined})
set(unused ${defined})
list(REMOVE_ITEM unused ${called})
if(NOT defined)
  message(FATAL_ERROR "${LIBRARY} defines no stand-in of the transfer library (CurlOnDemand.cpp)")
endif()
if(missing)
  message(FATAL_ERROR "net calls functions of the transfer library that have no stand-in: ${missing}. "
                      "Add them to LYM_CURL_FUNCTIONS in net/CurlOnDemand.cpp.")
endif()
if(unused)
  message(FATAL_ERROR "LYM_CURL_FUNCTIONS in net/CurlOnDemand.cpp lists functions net does not call: ${unused}")
endif()
