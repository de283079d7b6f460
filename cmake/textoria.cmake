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
function(textoria_add_test)
  cmake_parse_arguments(T "XVFB" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;WRAPPER" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test textoria_testsupport ${T_LIBS})
  if(T_XVFB)
    add_test(NAME ${T_NAME} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" ${T_WRAPPER} $<TARGET_FILE:${T_NAME}>)
    list(APPEND T_ENV "QT_QPA_PLATFORM=xcb")
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_WRAPPER} $<TARGET_FILE:${T_NAME}>)
    list(APPEND T_ENV "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
