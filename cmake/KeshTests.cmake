# kesh_test_binary(NAME SOURCES ... LIBS ... [CONTROL_PORT])
# One GoogleTest binary whose cases CTest discovers. CONTROL_PORT marks tests of
# the fixed control port (TCP 9000): each case runs in a private network
# namespace of its own, so the cases run side by side. Where this machine gives
# no namespace (as found at configure time), the cases fall back to checking
# that the port is free, and then hold one lock so they never overlap.

# Whether a process here can enter a network namespace of its own: directly
# (root), or inside a user namespace, as the control-port tests' main does.
function(kesh_probe_network_namespace result)
  set(available FALSE)
  find_program(KESH_UNSHARE unshare)
  if(KESH_UNSHARE)
    foreach(flags "--net" "--user;--map-root-user;--net")
      execute_process(COMMAND ${KESH_UNSHARE} ${flags} true RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      if(status EQUAL 0)
        set(available TRUE)
        break()
      endif()
    endforeach()
  endif()
  set(${result} ${available} PARENT_SCOPE)
endfunction()

kesh_probe_network_namespace(KESH_PRIVATE_NETWORK)
if(KESH_PRIVATE_NETWORK)
  message(STATUS "Control-port tests: private network namespaces, run side by side")
else()
  message(STATUS "Control-port tests: no network namespace here, run one at a time")
endif()

function(kesh_test_binary name)
  cmake_parse_arguments(T "CONTROL_PORT" "" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_CONTROL_PORT)
    set(test_main control_port_test_main)
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock ${test_main} Threads::Threads)
  set(props TIMEOUT 300)
  if(T_CONTROL_PORT AND NOT KESH_PRIVATE_NETWORK)
    list(APPEND props RESOURCE_LOCK control_port_9000)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${props})
endfunction()
