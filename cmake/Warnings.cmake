# Compiler warnings for the project's own code, through one interface target that every library,
# program and test links.
add_library(lym_warnings INTERFACE)
if(MSVC)
  target_compile_options(lym_warnings INTERFACE /W4 /permissive- /utf-8)
else()
  target_compile_options(lym_warnings INTERFACE -Wall -Wextra)
endif()
