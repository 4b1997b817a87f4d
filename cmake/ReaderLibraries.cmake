# The reader's own libraries, one per folder of the layout, shared by the terminal build and the
# browser build: the platform core, the state, the viewer, printing, the shell and the editions.
# Each is made of every source file in its folder (not its subfolders), so adding a file needs no
# change here, and links only what its files include; tools/check-layers keeps the includes
# pointing down:
#   platform (core) <- backends/terminal, sound, printer, web, headless (back ends, built by the
#                      includer; terminal and web draw with backends/palette)
#   platform (core) <- backends/disk (the disks, built for both)
#   platform        <- state <- viewer, printing <- shell <- apps;  state <- editions
# SPDX-License-Identifier: GPL-2.0-or-later
set(BRUGNAFO_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH BRUGNAFO_ROOT)

function(brugnafo_library name)
  list(TRANSFORM ARGN PREPEND ${BRUGNAFO_ROOT}/)
  file(GLOB sources CONFIGURE_DEPENDS ${ARGN})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${BRUGNAFO_ROOT})
endfunction()

# The platform core: console, screen model, keys, files, errors, CP437. No device in it.
brugnafo_library(brugnafo_platform platform/*.cpp)

# The disks the texts are read from: a folder on the host, files held in memory.
brugnafo_library(brugnafo_disk backends/disk/*.cpp)
target_link_libraries(brugnafo_disk PUBLIC brugnafo_platform)

# The program-wide state, the Edition schema and the line table.
brugnafo_library(brugnafo_state state/*.cpp)
target_link_libraries(brugnafo_state PUBLIC brugnafo_platform)

brugnafo_library(brugnafo_viewer viewer/*.cpp)
target_link_libraries(brugnafo_viewer PUBLIC brugnafo_state)

brugnafo_library(brugnafo_printing printing/*.cpp)
target_link_libraries(brugnafo_printing PUBLIC brugnafo_state)

brugnafo_library(brugnafo_shell shell/*.cpp)
target_link_libraries(brugnafo_shell PUBLIC brugnafo_viewer brugnafo_state)

brugnafo_library(brugnafo_edition_common editions/common/*.cpp)
target_link_libraries(brugnafo_edition_common PUBLIC brugnafo_state)

foreach(edition issue8 issue10)
  brugnafo_library(brugnafo_edition_${edition} editions/${edition}/*.cpp)
  target_link_libraries(brugnafo_edition_${edition} PUBLIC brugnafo_edition_common)
endforeach()
