# Small helpers shared by every folder's CMakeLists.txt.

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt,
# so a new area only needs its own folder (no edit of the parent list).
function(textoria_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# textoria_add_test(NAME tst_x SOURCES a.cpp ... LIBS lib ... [XVFB] [ENV VAR=value ...]
#                   [WRAPPER command args ...])
# One Qt Test program; runs offscreen unless XVFB is given (then on a real X server
# from xvfb-run, whatever platform the caller's environment names). WRAPPER runs
# the program through a command that sets up what it needs (a D-Bus session, ...).
#
# The limits are hang guards, never speed targets, and hold on a machine whose
# cores are shared by twice as many busy processes: a test program that spins
# is stopped by its CPU time (TEXTORIA_TEST_CPU_SECONDS, each of its processes);
# one that waits for something that never comes by a generous bound on the
# wait (TIMEOUT, seconds; Qt Test's own bound on one test function a minute
# less, so its report names the function).
set(TEXTORIA_TEST_CPU_SECONDS 900 CACHE STRING "CPU seconds a test process may use before it is stopped")
set(TEXTORIA_TEST_WAIT_SECONDS 1800 CACHE STRING "Seconds a test may take at most, waits included")
function(textoria_add_test)
  cmake_parse_arguments(T "XVFB" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;WRAPPER" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test textoria_testsupport ${T_LIBS})
  set(limited prlimit --cpu=${TEXTORIA_TEST_CPU_SECONDS} $<TARGET_FILE:${T_NAME}>)
  if(T_XVFB)
    add_test(NAME ${T_NAME} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" ${T_WRAPPER} ${limited})
    list(APPEND T_ENV "QT_QPA_PLATFORM=xcb")
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_WRAPPER} ${limited})
    list(APPEND T_ENV "QT_QPA_PLATFORM=offscreen")
  endif()
  if(NOT T_TIMEOUT OR T_TIMEOUT LESS TEXTORIA_TEST_WAIT_SECONDS)
    set(T_TIMEOUT ${TEXTORIA_TEST_WAIT_SECONDS})
  endif()
  math(EXPR function_ms "(${T_TIMEOUT} - 60) * 1000")
  list(APPEND T_ENV "QTEST_FUNCTION_TIMEOUT=${function_ms}")
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
