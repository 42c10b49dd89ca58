# Helpers shared by the folders' build files.
include(GoogleTest)

# win16_library(NAME SOURCES... [DEPENDS targets...]): one layer of the platform.
# Its users get the public headers; the platform's own layers also get the internal ones.
function(win16_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name}
    PUBLIC ${PROJECT_SOURCE_DIR}/platform/include
    PRIVATE ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# win16_test(NAME [SERIAL] SOURCES... LIBS...): one GoogleTest binary, registered with ctest.
# Tests see the platform's internal headers, as its layers do.  SERIAL runs each of its
# tests with no other test beside it (end-to-end runs of real programs on a private X
# server, whose timing suffers when the machine is loaded).  Every test runs without a
# system paper (PAPERCONF names a file that does not exist), so the default paper is Letter
# whatever /etc/papersize says; the tests of the system paper name their own file.
function(win16_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} win16_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    WIN16_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    WIN16_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL ${serial}
    ENVIRONMENT "PAPERCONF=${PROJECT_BINARY_DIR}/no-system-paper")
endfunction()

# The platform's layers, as a program module finds them in the process that loads it.
set(WIN16_PLATFORM_LIBS win16_kernel win16_host win16_gdi win16_user win16_printer win16_commdlg)

# win16_export_platform(TARGET): the executable holds the whole platform and exports it, so
# that a program module it loads (a task) calls this one platform.
function(win16_export_platform target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  set(whole "")
  foreach(lib ${WIN16_PLATFORM_LIBS})
    string(APPEND whole " $<TARGET_FILE:${lib}>")
  endforeach()
  target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive${whole} -Wl,--no-whole-archive")
  target_link_libraries(${target} PRIVATE ${WIN16_PLATFORM_LIBS})
endfunction()

# win16_x11_host(PROGRAM): the program shows its windows through the X11 host, which it
# loads as the module win16-x11.so when it first needs a display (host/x11_module.h), so a
# run without one loads no X library.  The build tree has the module beside the program (a
# link to it), as the install has it in the platform's library folder.
function(win16_x11_host target)
  target_link_libraries(${target} PRIVATE win16_x11_lazy)
  add_dependencies(${target} win16_x11_module)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:win16_x11_module> $<TARGET_FILE_DIR:${target}>/win16-x11.so
    VERBATIM)
endfunction()

# win16_install_program(NAME): installs the program in bin/ and its program module where the
# installed program looks for it (WIN16_INSTALLED_MODULES, relative to bin/).
function(win16_install_program name)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS ${name}-task LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/win16)
endfunction()

# win16_program(NAME OBJECTS objects... [MODULE_OBJECTS objects...] LIBS libs...): a program.
# NAME is the executable: the loader's main, the program's objects and the whole platform.
# NAME-task.so beside it is the program module: the same objects (and MODULE_OBJECTS, the
# parts of the platform each task keeps to itself) with the platform left to the process
# that loads it, one private copy per task of a shared screen.  -Bsymbolic keeps a copy's
# own globals its own even where the executable defines the same names.
function(win16_program name)
  cmake_parse_arguments(ARG "" "" "OBJECTS;MODULE_OBJECTS;LIBS" ${ARGN})
  add_executable(${name} ${ARG_OBJECTS})
  target_link_libraries(${name} PRIVATE win16_loader ${ARG_LIBS})
  win16_export_platform(${name})
  add_library(${name}-task MODULE ${ARG_OBJECTS} ${ARG_MODULE_OBJECTS} $<TARGET_OBJECTS:win16_task_entry>)
  set_target_properties(${name}-task PROPERTIES PREFIX "" LINKER_LANGUAGE CXX)
  target_link_options(${name}-task PRIVATE "LINKER:-Bsymbolic")
  add_dependencies(${name} ${name}-task)
endfunction()
